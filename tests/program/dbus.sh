#!/usr/bin/env bash
# The exported start service "com.nimbra.RemoteAssistance", called from outside over the session bus.
. "$RA_SOURCE_DIR/tests/home/home-lib.sh"
prog_desktop

# An instance started over D-Bus that is asked for a bad address has nothing to serve: it quits.
prog_start ds dbusstart
prog_wait_log ds "Starting application event loop" 20
prog_no_window ds 800 560 1 || fail "dbusstart showed the window"
[ "$(prog_provide ds 10.0.0.300)" = 1 ] || fail "a bad address must answer 1"
prog_wait_exit ds 2
[ "$PROG_RC" = 0 ] || fail "the idle dbusstart instance exited $PROG_RC"

# A normal instance answers a bad address with 1 and keeps running; an IPv4 address answers 0 and
# shows the Give Help page with the address in the connect box.
home_accept_agreement app
prog_start app
win=$(prog_main_window app)
[ "$(prog_provide app not-an-address)" = 1 ] || fail "a bad address must answer 1"
[ "$(prog_provide app 10.1.2.3)" = 0 ] || fail "an IPv4 address must answer 0"
sleep 1
prog_alive app || fail "the normal instance ended on ProvideRemote"
prog_shot "$win" app_provide_remote
home_click "$win" "$HOME_INPUT"
prog_key ctrl+a ctrl+c
_boxed() { [ "$(home_clipboard)" = 10.1.2.3 ]; }
_prog_poll 5 _boxed || fail "the connect box holds '$(home_clipboard)', not the address"

# Another user's program owns the name already: this one still starts and works without it.
prog_start other
prog_main_window other >/dev/null
prog_wait_log other "Starting application event loop" 20
prog_alive other || fail "the second user's program did not keep running"
echo "dbus: ok"
