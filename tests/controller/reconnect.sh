#!/usr/bin/env bash
# Connection trouble on the controller: the link to the partner is cut (its veth down) during a
# session; the controller window shows the disconnected page with its 60-second Reconnect. With the
# link back, Reconnect gives video again in a new session. Cut again, and the 60 seconds run out:
# the window counts "Connection ended" down and closes, and the home page is back.
. "$RA_SOURCE_DIR/tests/home/home-lib.sh"
. "$RA_SOURCE_DIR/tests/controller/lib.sh"

colour='#3070c0'
h=${RA_NETNS_A#ra}; h=${h%a}
link() { ip -n "$RA_NETNS_A" link set "v${h}a" "$1"; }
_prog_exit_hooks() { link up 2>/dev/null || true; }
trap '_prog_exit_hooks; _prog_cleanup || exit 1' EXIT

prog_desktop
partner_display "$colour"
partner b --listen --answer control --run-seconds 400
partner_wait b '^ready' 20
start_program
connect_to "$RA_IP_B"
view=$(controller_window)
wait_for_colour "$view" "$colour" 15 "$PROG_ART/controller-reconnect-before.png"

# --- cut: the disconnected page ---------------------------------------------------------------
link down
prog_wait_log app 'Showing the disconnected page' 40
sleep 1
prog_shot "$view" controller-reconnect-disconnected
partner_wait b '^session-end' 40

# --- back: Reconnect gives a new session with video --------------------------------------------
link up
sleep 1
click_reconnect "$view"
partner_wait b '^session-start role=controlled' 30 2
wait_for_colour "$view" "$colour" 20 "$PROG_ART/controller-reconnect-after.png"

# --- cut again and let the countdown run out -----------------------------------------------------
link down
partner_wait b '^session-end' 40 2
sleep 62
# The end countdown has run (3 s) and the window is gone.
_prog_poll 10 no_controller_window 1 || fail "the controller window stayed after the countdown ran out"
link up
prog_shot "$APP_WIN" controller-reconnect-gaveup
echo PASS
