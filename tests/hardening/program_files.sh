#!/usr/bin/env bash
# The real program as the controlled computer receiving a paste from a modified partner: entries
# whose names hold a NUL, a newline, an ESC sequence or a right-to-left override are refused before
# anything is made, the rest of the paste arrives whole and the paste is reported failed with the
# four of them; a link that drops in the middle of the next paste leaves the progress window saying the
# transfer was interrupted; the program then quits cleanly from its tray menu.
set -u
. "$RA_SOURCE_DIR/tests/controlled/lib.sh"
prog_desktop
prog_set_ini ctl SafeMode/allowAcceptFile true
ctl_program

src=$PROG_WORK/src-h
tree=$src/tree
paste=$(prog_home ctl)/Desktop
mkdir -p "$tree/emptydir" "$tree/sub"
head -c 300000 /dev/urandom > "$tree/data.bin"
echo "first" > "$tree/a.txt"
: > "$tree/sub/empty"
head -c 100000000 /dev/zero > "$src/big.bin"

listing() {
  (cd "$1" && find . -mindepth 1 -printf '%y %p\n' | LC_ALL=C sort &&
    find . -type f -print0 | LC_ALL=C sort -z | xargs -0r sha256sum)
}
_same() { [ -d "$2" ] && [ "$(listing "$1")" = "$(listing "$2")" ]; }

# accept NAME: the harness NAME asks for Control, the user accepts, the session runs and the
# program has the partner's copied files on its clipboard.
accept() {
  hsay "$1" connect
  local dlg; dlg=$(ctl_dialog "Remote Connection Request")
  ctl_dialog_mode "$dlg" control
  ctl_dialog_button "$dlg" 3 2
  hwait "$1" '^first-frame' 40
  hwait "$1" '^files-offered' 10
  prog_wait_log ctl 'hadcpfiles true' 10
}
# paste_into FOLDER: what a file manager does on paste: the program's marker with the folder.
paste_into() {
  printf '%s' "$1" | xclip -selection clipboard -t velmo/remote-copied-files -i
}

# --- a paste with names that cannot be held or shown as they are among its entries ----------------
CTL_HARNESS_ARGS="--copy $tree --bad-name-jobs" ctl_harness h
accept h
paste_into "$paste"
hwait h '^send-jobs' 20
_prog_poll 60 _same "$tree" "$paste/tree" || { diff <(listing "$tree") <(listing "$paste/tree") | head; fail "the paste did not arrive whole"; }
prog_wait_log ctl 'Refusing a name the file system cannot hold:' 10
[ "$(prog_log_count ctl 'Refusing a name with control or bidirectional characters:')" -eq 3 ] ||
  fail "not three names with control or bidirectional characters refused"
for name in 'bad*' 'new*' 'esc*' 'photo*'; do
  [ "$(find "$paste" -name "$name" | wc -l)" -eq 0 ] || fail "a file named $name exists: $(find "$paste" -name "$name")"
done
echo "names with a NUL, a newline, an ESC and a right-to-left override refused, the rest of the paste whole: ok"
# The files can be whole on disk before the program has taken the paste's end; a close before
# that interrupts the paste. The refused entries did not arrive: the paste is not reported done.
prog_wait_log ctl 'Paste failed: 4 item' 30
prog_log_count ctl 'file received success' | grep -qx 0 || fail "a paste with a refused entry was reported done"
hsay h close
hwait h '^session-end' 30

# --- the link drops in the middle of a paste --------------------------------------------------
CTL_HARNESS_ARGS="--copy $src/big.bin" ctl_harness h2
accept h2
paste_into "$paste"
# Until whole it is written beside its target under a temporary name.
_started() { [ "$(find "$paste" -maxdepth 1 -name '.partial-*' -size +2000k | wc -l)" -gt 0 ]; }
_prog_poll 60 _started || fail "the paste did not start"
veth_a=$(ip -n "$RA_NETNS_A" -o link show type veth | awk -F'[ :@]+' '{print $2}')
trap 'ip -n "$RA_NETNS_A" link set "$veth_a" up; _prog_cleanup || exit 1' EXIT
# The first session's end may have logged an interruption of its own.
interruptions=$(prog_log_count ctl 'File transfer interrupted')
ip -n "$RA_NETNS_A" link set "$veth_a" down
prog_wait_log_count ctl 'File transfer interrupted' $((interruptions + 1)) 40
ip -n "$RA_NETNS_A" link set "$veth_a" up
[ -e "$paste/big.bin" ] && fail "the file arrived whole before the drop, or has its name cut short"
# The interruption is logged before its message is on the screen.
_progress_window() { prog_windows ctl | awk '$2 == 700 {print $1; exit}' | grep .; }
progress=$(prog_wait_window 10 "no progress window on screen" _progress_window)
sleep 0.5
prog_shot "$progress" hardening-transfer-interrupted
echo "interruption shown: ok"

# The session ends; the message stays, and the program quits cleanly from its
# tray menu with the cancelled transfer behind it.
hsay h2 close
prog_wait_log_count ctl 'Session state .* -> idle' 2 120
_prog_viewable "$progress" || {
  grep -E 'progress dialog|File transfer|file received|Paste complete|Session state' "$PROG_WORK/ctl.log" | tail -n 20
  fail "the interruption message was taken off the screen at the session's end: $(prog_windows ctl)"
}
tray=$(prog_tray_icon ctl)
before=$(prog_windows ctl | awk '{print $1}')
prog_click "$tray" 8 8 3
_new_window() { prog_windows ctl | awk '{print $1}' | grep -vxF "$before" | grep -q .; }
_prog_poll 10 _new_window || fail "no tray menu"
read -r menu mw mh _ <<< "$(prog_windows ctl | grep -vF "$before" | head -n1)"
prog_menu_click "$menu" $((mw / 3)) $((mh / 2))
prog_wait_exit ctl 20
[ "$PROG_RC" = 0 ] || fail "exit status $PROG_RC after the cancelled transfer"
grep -q 'AddressSanitizer\|runtime error' "$PROG_WORK/ctl.log" && fail "a sanitizer report"
echo "clean exit after the cancelled transfer: ok"
echo "3 passed, 0 failed"
