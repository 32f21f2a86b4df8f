#!/usr/bin/env bash
# Connection trouble on the controller: the link to the partner is cut (its veth down) during a
# session; the controller window shows the disconnected page with its 60-second Reconnect. With the
# link back, Reconnect gives video again in a new session. Cut again, and the 60 seconds run out:
# the window counts "Connection ended" down and closes, and the home page is back.
. "$RA_SOURCE_DIR/tests/home/home-lib.sh"
. "$RA_SOURCE_DIR/tests/controller/lib.sh"

colour='#3070c0'
partner_link_restored

partner_session "$colour" controller-reconnect-before 400

# --- cut: the disconnected page ---------------------------------------------------------------
partner_link down
prog_wait_log app 'Showing the disconnected page' 40
sleep 1
prog_shot "$view" controller-reconnect-disconnected
partner_wait b '^session-end' 40

# --- back: Reconnect gives a new session with video --------------------------------------------
partner_link up
sleep 1
click_reconnect "$view"
partner_wait b '^session-start role=controlled' 30 2
wait_for_colour "$view" "$colour" 20 "$PROG_ART/controller-reconnect-after.png"

# --- cut again and let the countdown run out -----------------------------------------------------
partner_link down
partner_wait b '^session-end' 40 2
sleep 62
# The end countdown has run (3 s) and the window is gone.
_prog_poll 10 no_controller_window 1 || fail "the controller window stayed after the countdown ran out"
partner_link up
prog_shot "$APP_WIN" controller-reconnect-gaveup
echo PASS
