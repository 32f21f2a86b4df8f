#!/usr/bin/env bash
# The controlled user's clipboard across sessions, the real program as the controlled computer:
# what its user copies during a session is still there after the session's end, in a session
# where the partner offered files and in a later one where nobody did. On a far link (400 ms
# round trip), files the user copies as soon as the partner sees the screen, before the data
# channel has opened, or the moment the user allows the session, before the partner's offer has
# come, still reach the partner.
set -u
. "$RA_SOURCE_DIR/tests/controlled/lib.sh"
. "$RA_SOURCE_DIR/tests/harness/shaped-link.sh"
work=$PROG_WORK pids=() extra_ns=()
trap 'kill "${pids[@]}" 2>/dev/null; for ns in "${extra_ns[@]}"; do ip netns del "$ns"; done; _prog_cleanup || exit 1' EXIT
prog_desktop
prog_set_ini ctl SafeMode/allowSendFile true
ctl_program

clip_text() { xclip -selection clipboard -o 2>/dev/null; }
clip_targets() { xclip -selection clipboard -t TARGETS -o 2>/dev/null; }
_clip_is() { [ "$(clip_text)" = "$1" ]; }
_marked() { clip_targets | grep -qx 'velmo/remote-copied-files'; }
# user_copies TEXT: another application on the controlled desktop copies TEXT and holds it.
user_copies() {
  printf '%s' "$1" | xclip -quiet -selection clipboard -i > /dev/null 2>&1 &
  _prog_pids+=($!)
  _prog_poll 10 _clip_is "$1" || fail "the user's copy '$1' is not on the clipboard"
}
# session_ends HARNESS: the partner closes; the program has withdrawn the session's offers.
session_ends() {
  local idle; idle=$(idle_count)
  local gone; gone=$(prog_log_count ctl 'Deleting peer connection')
  hsay "$1" close
  hwait "$1" '^session-end' 30
  ctl_wait_idle "$idle" 30
  prog_wait_log_count ctl 'Deleting peer connection' $((gone + 1)) 30
}

# --- a session in which the partner offered files ---------------------------------------------------
ctl_harness h
ctl_allow h control
hwait h '^first-frame' 40
hsay h 'raw {"msg":11,"clipboardtext":"","hadcpfiles":true,"totalsize":5}'
prog_wait_log ctl 'Copy message: .*hadcpfiles true' 20
_prog_poll 10 _marked || fail "the partner's offer is not on the clipboard: $(clip_targets)"
user_copies "own text one"
session_ends h
_clip_is "own text one" || fail "after a session with an offer the clipboard holds '$(clip_text)' [$(clip_targets)]"
echo "kept after a session with an offer: ok"

# --- a later session with no offer at all ---------------------------------------------------------
ctl_allow h control
hwait_count h '^first-frame' 2 40
user_copies "own text two"
session_ends h
_clip_is "own text two" || fail "after a session without an offer the clipboard holds '$(clip_text)' [$(clip_targets)]"
echo "kept after a session without an offer: ok"

# --- files copied in the first moments of a session on a far link -----------------------------------
prog_stop ctl
shaped_link early
shaped_delay 200
RA_NETNS_A=$RA_NETNS_SA RA_NETNS_B=$RA_NETNS_SB RA_IP_A=$RA_IP_SA RA_IP_B=$RA_IP_SB
started=$(prog_log_count ctl "main server start successfully")
ctl_program
prog_wait_log_count ctl "main server start successfully" $((started + 1)) 30
src=$PROG_WORK/early-src pasted=$PROG_WORK/early-pasted
mkdir -p "$src/tree" "$pasted"
head -c 50000 /dev/urandom > "$src/tree/data.bin"
echo "a line" > "$src/tree/note.txt"
CTL_HARNESS_ARGS="--paste-into $pasted" ctl_harness far
ctl_allow far control
hwait far '^first-frame' 60
# What a file manager does on copy, the moment the partner's window shows this screen.
printf 'file://%s\r\n' "$src/tree" | xclip -selection clipboard -t text/uri-list -i
hwait far '^files-announced' 30
_whole() { diff -r "$src/tree" "$pasted/tree" > /dev/null 2>&1; }
_prog_poll 60 _whole || fail "the files copied early did not arrive whole"
echo "copied before the channel opened, pasted: ok"
session_ends far

# --- files copied the moment the session is allowed, before the partner's offer came ------------
rm -rf "$pasted"; mkdir -p "$pasted"
held=$(prog_log_count ctl 'No peer connection yet - holding message 11')
allowed=$(prog_log_count ctl 'Session state .* -> controlled')
announced=$(hcount far '^files-announced')
ctl_allow far control
prog_wait_log_count ctl 'Session state .* -> controlled' $((allowed + 1)) 20
printf 'file://%s\r\n' "$src/tree" | xclip -selection clipboard -t text/uri-list -i
hwait_count far '^files-announced' $((announced + 1)) 60
_prog_poll 60 _whole || fail "the files copied at Allow did not arrive whole"
# Half a round trip for the answer to reach the partner, half for its offer to come back: the
# copy was said before this side had a peer connection.
[ "$(prog_log_count ctl 'No peer connection yet - holding message 11')" -gt "$held" ] \
  || fail "the copy came after the peer connection was made: the test showed nothing"
echo "copied at Allow, before any peer connection, pasted: ok"
session_ends far
echo "4 passed, 0 failed"
