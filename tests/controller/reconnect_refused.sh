#!/usr/bin/env bash
# A reconnect that the partner refuses while the controller window's own close question is open:
# the question closes with the window, the home page is back with the refusal recorded, and the
# program goes on (a new request gives a session). The partner that refuses is held (its process
# stopped) from the Reconnect until the question is open, so the refusal comes under it.
. "$RA_SOURCE_DIR/tests/home/home-lib.sh"
. "$RA_SOURCE_DIR/tests/controller/lib.sh"
. "$RA_SOURCE_DIR/tests/controlled/records.sh"

colour='#3070c0'
partner_link_restored
statuses() { records "$(prog_home app)/.local/share/nimbra/velmo-remote-assistance/db/record.db" | cut -d'|' -f1 | paste -sd' '; }

partner_session "$colour" controller-refused-before 300

# --- the link cut: the disconnected page; the partner that comes back refuses ------------------
partner_link down
prog_wait_log app 'Showing the disconnected page' 40
partner_wait b '^session-end' 40
prog_stop b
partner c --listen --answer decline --run-seconds 300
partner_wait c '^ready' 20
kill -STOP "$PID_c"
partner_link up
ip netns exec "$RA_NETNS_A" ping -c1 -W5 "$RA_IP_B" >/dev/null || fail "the link did not come back"

# --- Reconnect, then the close question; the refusal comes while it is open ---------------------
_reconnect() { click_reconnect "$view"; _prog_poll 3 _prog_log_has app 'Reconnect requested'; }
poll_for 20 _reconnect || fail "the Reconnect button took no click"
read -r w _ <<< "$(window_size "$view")"
prog_click "$view" $((w - 24)) 25
question=$(dialog_window)
prog_shot "$question" controller-refused-question
kill -CONT "$PID_c"
partner_wait c '^request ' 30
_prog_poll 20 _prog_unviewable "$question" || fail "the close question stayed after the refusal"
_prog_poll 20 no_controller_window 1 || fail "the controller window stayed after the refusal"
prog_wait_viewable "$APP_WIN" 20
kill -0 "$PID_app" 2>/dev/null || fail "the program ended"
_refused() { [ "$(statuses)" = "Connected Rejected" ]; }
_prog_poll 10 _refused || fail "records: '$(statuses)'"
prog_shot "$APP_WIN" controller-refused-home

# --- the program goes on: a new request gives a session -----------------------------------------
prog_stop c
partner d --listen --answer control --run-seconds 200
partner_wait d '^ready' 20
connect_to "$RA_IP_B"
view=$(controller_window 30)
wait_for_colour "$view" "$colour" 20 "$PROG_ART/controller-refused-after.png"
close_session "$view"
partner_wait d '^session-end' 30
echo PASS
