#!/usr/bin/env bash
# The controlled side's screen capture when its X display takes no new client, the real program
# as the controlled computer: a display that stays closed ends the session with the reason in the
# log, and the controller's session ends instead of showing nothing; a display that is closed for
# a moment is tried again, and the session shows the screen. The program reaches its display from
# namespace B through the socket file only (the abstract socket belongs to the root namespace,
# where the test's own X tools keep working), so moving that file away closes the display to the
# program alone.
set -u
. "$RA_SOURCE_DIR/tests/controlled/lib.sh"
prog_desktop
ctl_program
sock=/tmp/.X11-unix/X${DISPLAY#:}
[ -S "$sock" ] || fail "no socket file $sock"
trap '[ -S "$sock.away" ] && mv "$sock.away" "$sock"; _prog_cleanup || exit 1' EXIT
ctl_harness h

allow_view() {
  hsay h "connect view"
  local dlg; dlg=$(ctl_dialog "Remote Connection Request")
  ctl_dialog_mode "$dlg" view
  ctl_dialog_button "$dlg" 3 2
}

# Closed for good: the capture gives up within its bound and the session ends.
idle=$(idle_count)
mv "$sock" "$sock.away"
allow_view
prog_wait_log ctl 'for the screen capture; trying again' 30
prog_wait_log ctl 'The screen cannot be captured: ending the session' 60
hwait h '^session-end flag=DisconnectExit' 30
_prog_poll 30 _ctl_idle_past "$idle" || fail "the program did not return to idle"
[ "$(hcount h '^first-frame')" = 0 ] || fail "a frame came although the screen could not be captured"
mv "$sock.away" "$sock"

# Closed for a moment: the capture tries again and the partner gets the screen.
mv "$sock" "$sock.away"
allow_view
prog_wait_log_count ctl 'for the screen capture; trying again' 2 30
mv "$sock.away" "$sock"
hwait h '^first-frame' 40
prog_wait_log ctl 'Opened the X display .* for the screen capture at attempt' 10
hsay h close
hwait_count h '^session-end' 2 30
echo "controlled capture: ok"
