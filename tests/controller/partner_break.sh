#!/usr/bin/env bash
# The partner gives the link up first (as when its ICE fails before the controller's): the
# controller learns it only from the LAN socket closing, and shows the break as its own, the
# disconnected page with Reconnect, not the end countdown. Its Reconnect gives a new session;
# closing the window on the disconnected page closes it without the disconnect question.
. "$RA_SOURCE_DIR/tests/home/home-lib.sh"
. "$RA_SOURCE_DIR/tests/controller/lib.sh"

colour='#3070c0'
prog_desktop
partner_display "$colour"
partner_commands b --listen --answer control --run-seconds 300
partner_wait b '^ready' 20
start_program
connect_to "$RA_IP_B"
view=$(controller_window)
wait_for_colour "$view" "$colour" 15 "$PROG_ART/controller-partner-break-before.png"

# --- the partner breaks: the disconnected page --------------------------------------------------
partner_say b break
partner_wait b '^session-end flag=CrashExit' 20
prog_wait_log app 'Showing the disconnected page' 20
prog_log_count app 'Main control terminal close' | grep -qx 0 || fail "the break was taken as the partner's disconnect"
prog_shot "$view" controller-partner-break-disconnected

# --- Reconnect: a new session with video -------------------------------------------------------
click_reconnect "$view"
partner_wait b '^session-start role=controlled' 30 2
wait_for_colour "$view" "$colour" 20 "$PROG_ART/controller-partner-break-after.png"

# --- it breaks again; closing the window there asks nothing --------------------------------------
partner_say b break
partner_wait b '^session-end flag=CrashExit' 20 2
prog_wait_log_count app 'Showing the disconnected page' 2 20
read -r w _ <<< "$(window_size "$view")"
prog_click "$view" $((w - 24)) 25
_prog_poll 20 no_controller_window 1 || fail "the controller window stayed after its close button"
_dialog_window >/dev/null && fail "closing the disconnected page asked a question"
kill -0 "$PID_app" 2>/dev/null || fail "the program ended"
echo PASS
