#!/usr/bin/env bash
# The tray icon and the ways an idle program quits: the title bar's menu, the tray menu and a
# quit signal in each mode (a second one ending it at once).
. "$RA_SOURCE_DIR/tests/program/lib.sh"
prog_desktop

prog_start a
win=$(prog_main_window a)
tray=$(prog_tray_icon a)

# A click on the tray icon minimises the shown window; the next one brings it back.
prog_click "$tray" 8 8
prog_wait_hidden "$win" 30
sleep 1  # past the double-click interval, so the next click is a click of its own
prog_click "$tray" 8 8
# The restore unmaps and maps the window at once (showNormal, hide, show); a window manager busy
# with the first request may leave it iconic while the program takes it for shown, so its next
# click minimises (nothing to see) and the one after restores again.
for click in 1 2 3; do
  _prog_poll 10 _prog_viewable "$win" && break
  sleep 1
  prog_click "$tray" 8 8
done
prog_wait_viewable "$win" 30

choose() { prog_title_menu a "$win" "$1"; }
# Settings and Agreement open their windows; closing them leaves the program running.
for entry in 14 39; do
  choose $entry
  read -r other _ <<< "$(prog_popup a)"
  prog_close "$other"
  prog_wait_hidden "$other" 30
done
prog_alive a || fail "the program ended with the settings or agreement window"

# Exit with nothing running quits without a question.
choose 64
prog_wait_exit a 3
[ "$PROG_RC" = 0 ] || fail "Exit from the title bar: exit status $PROG_RC"
grep -q "closedialog\|Once exit" "$PROG_WORK/a.log" && fail "idle Exit asked a question"

# The tray menu's only entry is Exit.
prog_start b
prog_main_window b >/dev/null
tray=$(prog_tray_icon b)
prog_click "$tray" 8 8 3
read -r menu mw mh _ <<< "$(prog_popup b)"
prog_menu_click "$menu" $((mw / 3)) $((mh / 2))
prog_wait_exit b 3
[ "$PROG_RC" = 0 ] || fail "Exit from the tray menu: exit status $PROG_RC"

# SIGTERM (a log-out, a shutdown) quits as Exit does, in every mode; an idle program at once.
# These programs share the host's network with the other tests' programs, so the LAN port may be
# taken: what the signal needs is the event loop, with the handler installed before it.
for mode in normal --server dbusstart; do
  name=sig${mode//-/}
  if [ "$mode" = normal ]; then prog_start "$name"; else prog_start "$name" "$mode"; fi
  prog_wait_log "$name" "Starting application event loop" 30
  eval "kill -TERM \$PID_$name"
  prog_wait_exit "$name" 5
  [ "$PROG_RC" = 0 ] || fail "SIGTERM to the program ($mode): exit status $PROG_RC"
  grep -q 'Signal 15 received: quitting' "$PROG_WORK/$name.log" || fail "SIGTERM ($mode) was not taken as a quit"
done
# A second signal, before the first one's quit has run, ends the process at once.
prog_start twice
prog_wait_log twice "Starting application event loop" 30
kill -STOP "$PID_twice"
kill -INT "$PID_twice"
kill -TERM "$PID_twice"
kill -CONT "$PID_twice"
prog_wait_exit twice 5
[ "$PROG_RC" = 130 ] || [ "$PROG_RC" = 143 ] || fail "two signals: exit status $PROG_RC, not the second signal's"
grep -q 'Quitting' "$PROG_WORK/twice.log" && fail "two signals: the program quit in order, not at once"
echo "quit: ok"
