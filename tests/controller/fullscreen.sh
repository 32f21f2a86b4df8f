#!/usr/bin/env bash
# Full screen on the controller window can always be left: the full-screen button hides the title
# bar with the partner's screen filling the display, keys still reach the partner, the pointer
# resting at the top edge brings the bar back (and going down takes it away), its full-screen
# button leaves full screen; the window manager's close leaves it too, and the question's Cancel
# keeps the session in a normal window.
. "$RA_SOURCE_DIR/tests/home/home-lib.sh"
. "$RA_SOURCE_DIR/tests/controller/lib.sh"

colour='#3b6fb5'
partner_session "$colour" controller-fullscreen-before 300
poll_for 10 window_maximised "$view" || fail "the controller window is not maximised"
rgb=$(hex_rgb "$colour")

_full_screen() { xprop -id "$view" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN; }
_not_full_screen() { ! _full_screen; }
# _bar_shown yes|no: whether the title bar covers the middle of the window's top (else the
# partner's screen is drawn there).
_bar_shown() {
  local shot=$PROG_ART/controller-fullscreen-top.png w
  prog_shot "$view" controller-fullscreen-top 2>/dev/null || return 1
  w=$(identify -format '%w' "$shot")
  if near "$(pixel "$shot" $((w / 2)) 25)" "$rgb"; then [ "$1" = no ]; else [ "$1" = yes ]; fi
}
bar() { poll_for 10 _bar_shown "$1" || fail "$2"; }
# The full-screen button: left of the title bar's minimise, maximise and close buttons.
full_screen_button() {
  local w h
  read -r w h <<< "$(window_size "$view")"
  prog_click "$view" $((w - 151)) 25
}
enter_full_screen() {
  full_screen_button
  _prog_poll 10 _full_screen || fail "the full-screen button did not make the window full screen"
  bar no "in full screen the title bar still shows"
}

# The user works in the partner's screen, then goes full screen.
prog_click "$view" 960 600
enter_full_screen
prog_shot "$view" controller-fullscreen
read -r w h <<< "$(window_size "$view")"
[ "$w" = 1920 ] && [ "$h" = 1080 ] || fail "the full-screen window is ${w}x$h"

# Keys go to the partner, as before.
keys=$(partner_count b '^input key')
xdotool key --window "$view" a
partner_wait b '^input key' 10 $((keys + 1))

# The pointer resting at the top edge brings the title bar back; going down takes it away.
xdotool mousemove --window "$view" 700 0
bar yes "the pointer at the top edge did not bring the title bar back"
_full_screen || fail "the title bar came back out of full screen"
prog_shot "$view" controller-fullscreen-bar
xdotool mousemove --window "$view" 700 500
bar no "the title bar stayed after the pointer went down"

# Its full-screen button leaves full screen.
xdotool mousemove --window "$view" 700 0
bar yes "the pointer at the top edge did not bring the title bar back a second time"
full_screen_button
_prog_poll 10 _not_full_screen || fail "the title bar's full-screen button did not leave full screen"
poll_for 10 window_maximised "$view" || fail "after full screen the window is not maximised"
bar yes "after full screen the title bar is hidden"

# The window manager's close leaves full screen for its question; Cancel keeps the session.
enter_full_screen
prog_close "$view"
dlg=$(dialog_window)
_prog_poll 10 _not_full_screen || fail "the close question was asked over a full-screen window"
read -r dw dh <<< "$(window_size "$dlg")"
prog_click "$dlg" $((dw * 27 / 100)) $((dh - 36))
prog_wait_hidden "$dlg" 10
sleep 1
_prog_viewable "$view" || fail "Cancel closed the controller window"
_not_full_screen || fail "after Cancel the window is full screen again"
bar yes "after Cancel the title bar is hidden"
grep -q '^session-end' "$PROG_WORK/b.log" && fail "Cancel ended the session"
wait_for_colour "$view" "$colour" 15 "$PROG_ART/controller-fullscreen-after.png"
echo PASS
