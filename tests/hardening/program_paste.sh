#!/usr/bin/env bash
# The real program as the controlled computer serving paste requests for the files its user
# copied: the partner of the session in Control gets them; the same partner asking again after
# it turned to View gets nothing, and neither does the partner of the next session, which asks
# for the earlier copy without any being announced to it.
set -u
. "$RA_SOURCE_DIR/tests/controlled/lib.sh"
prog_desktop
prog_set_ini ctl SafeMode/allowSendFile true
ctl_program

src=$PROG_WORK/src-p
mkdir -p "$src/tree/sub"
head -c 200000 /dev/urandom > "$src/tree/data.bin"
echo "second" > "$src/tree/sub/b.txt"
served=$PROG_WORK/served view=$PROG_WORK/in-view later=$PROG_WORK/later
mkdir -p "$served" "$view" "$later"

# refused HARNESS FOLDER WHY: HARNESS asks for the files into FOLDER; the program refuses (its
# log line WHY is the event waited for) and nothing arrives.
refused() {
  local n; n=$(prog_log_count ctl "Paste request refused: $3")
  hsay "$1" "paste $2"
  prog_wait_log_count ctl "Paste request refused: $3" $((n + 1)) 20
  [ -z "$(ls -A "$2")" ] || fail "files were served into $2: $(ls -A "$2")"
}

# --- session 1: the copy is served in Control, refused after the turn to View ----------------------
CTL_HARNESS_ARGS="--paste-into $served" ctl_harness h
ctl_allow h control
hwait h '^first-frame' 40
# What a file manager does on copy: the files' URLs on the clipboard.
printf 'file://%s\r\n' "$src/tree" | xclip -selection clipboard -t text/uri-list -i
hwait h '^files-announced' 20
_whole() { diff -r "$src/tree" "$served/tree" > /dev/null 2>&1; }
_prog_poll 60 _whole || fail "the paste in Control did not arrive whole"
hwait h '^progress-closed' 30
echo "served in Control: ok"

applied_view='^message .*"ack":1.*"mode":0\|^message .*"mode":0.*"ack":1'
hsay h "mode view"
hwait h "$applied_view" 10
refused h "$view" 'the session is not in Control mode'
echo "refused in View: ok"
idle=$(idle_count)
hsay h close
hwait h '^session-end' 30
ctl_wait_idle "$idle" 30

# --- session 2: a partner asks for the earlier session's copy ----------------------------------------
CTL_HARNESS_ARGS="--paste-into $later" ctl_harness h2
ctl_allow h2 control
hwait h2 '^first-frame' 40
refused h2 "$later" 'nothing was copied in this session'
echo "earlier copy refused in a later session: ok"
hsay h2 close
hwait h2 '^session-end' 30
echo "3 passed, 0 failed"
