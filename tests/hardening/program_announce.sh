#!/usr/bin/env bash
# The real program as the helped computer pasting from a partner whose clipboard message does not
# match what it then sends: another name than the one announced, more items or more bytes than
# announced, a total of 0, no item count at all. Nothing outside the announcement is written, the
# paste is told as failed with what did not arrive, and a file the partner sends after the paste
# is not written.
set -u
. "$RA_SOURCE_DIR/tests/controlled/lib.sh"
prog_desktop
prog_set_ini ctl SafeMode/allowAcceptFile true
ctl_program

src=$PROG_WORK/src-l
mkdir -p "$src/tree"
echo 'xterm &' > "$src/.xsessionrc"
for i in 1 2 3; do head -c 524288 /dev/urandom > "$src/tree/part$i.bin"; done
home=$(prog_home ctl)
paste_into() { printf '%s' "$1" | xclip -selection clipboard -t velmo/remote-copied-files -i; }

# lied NAME FOLDER MISSING ARGS...: the harness NAME, started with ARGS, copies and announces; the
# user allows Control and pastes into FOLDER; the paste ends told as failed with MISSING items.
lied() {
  local name=$1 folder=$2 missing=$3; shift 3
  local copies failed
  copies=$(prog_log_count ctl 'hadcpfiles true')
  failed=$(prog_log_count ctl 'Paste failed:')
  CTL_HARNESS_ARGS="$*" ctl_harness "$name"
  ctl_allow "$name" control
  hwait "$name" '^first-frame' 40
  prog_wait_log_count ctl 'hadcpfiles true' $((copies + 1)) 20
  mkdir -p "$folder"
  paste_into "$folder"
  prog_wait_log_count ctl 'Paste failed:' $((failed + 1)) 60
  grep 'Paste failed:' "$PROG_WORK/ctl.log" | tail -n 1 | grep -q "Paste failed: $missing item" ||
    fail "$name: not $missing items told missing: $(grep 'Paste failed:' "$PROG_WORK/ctl.log" | tail -n 1)"
}
ended() {
  local idle; idle=$(idle_count)
  hsay "$1" close
  hwait "$1" '^session-end' 30
  ctl_wait_idle "$idle" 30
}
files_in() { find "$1" -type f | wc -l; }

# --- another name than the one announced, and a file sent after the paste ---------------------------
lied h1 "$home" 2 --copy "$src/.xsessionrc" --announce-names announced.txt --forge-file "20:$home/late.txt"
[ -e "$home/.xsessionrc" ] && fail "a name that was not announced was written"
[ -e "$home/announced.txt" ] && fail "a file that never came was written"
prog_wait_log ctl 'Target outside the items announced for this paste, refusing:' 5
hwait h1 '^forging' 40
prog_wait_log ctl 'No paste request pending, dropping file message' 20
[ -e "$home/late.txt" ] && fail "a file sent after the paste was written"
echo "another name refused, nothing after the paste: ok"
ended h1

# --- a total of 0 -------------------------------------------------------------------------------------
lied h2 "$PROG_WORK/in-zero" 3 --copy "$src/tree" --announce-total 0
[ "$(files_in "$PROG_WORK/in-zero")" -eq 0 ] || fail "files written for a total of 0: $(find "$PROG_WORK/in-zero" -type f)"
echo "a total of 0 receives nothing: ok"
ended h2

# --- more items than announced ------------------------------------------------------------------------
lied h3 "$PROG_WORK/in-items" 2 --copy "$src/tree" --announce-items 2
[ "$(files_in "$PROG_WORK/in-items")" -eq 1 ] || fail "not one file written for two items: $(find "$PROG_WORK/in-items" -type f)"
prog_wait_log ctl 'More items than the paste announced, refusing:' 5
echo "more items than announced refused: ok"
ended h3

# --- more bytes than announced ------------------------------------------------------------------------
lied h4 "$PROG_WORK/in-bytes" 2 --copy "$src/tree" --announce-total 600000
[ "$(files_in "$PROG_WORK/in-bytes")" -eq 1 ] || fail "not one file written for 600000 bytes: $(find "$PROG_WORK/in-bytes" -type f)"
[ "$(du -sb "$PROG_WORK/in-bytes" | cut -f1)" -le 700000 ] || fail "more bytes written than announced"
echo "more bytes than announced refused: ok"
ended h4

# --- no count of items ------------------------------------------------------------------------------
lied h5 "$PROG_WORK/in-nocount" 4 --copy "$src/tree" --announce-items none
[ -z "$(ls -A "$PROG_WORK/in-nocount")" ] || fail "written for an announcement without a count: $(find "$PROG_WORK/in-nocount")"
prog_wait_log ctl 'Copy message without an item count' 5
echo "an announcement without a count receives nothing: ok"
ended h5
echo "5 passed, 0 failed"
