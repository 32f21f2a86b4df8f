#!/usr/bin/env bash
# Reconnect pressed while the link to the partner is still down: the attempt fails and the
# disconnected page offers the next one. A third computer that asks meanwhile is answered busy by
# the session's state, and with the link back the next Reconnect gives a new session with video.
. "$RA_SOURCE_DIR/tests/home/home-lib.sh"
. "$RA_SOURCE_DIR/tests/controller/lib.sh"

colour='#30a070'
. "$RA_SOURCE_DIR/tests/harness/third-netns.sh"
extra_ns=()
trap 'partner_link up 2>/dev/null || true; for ns in "${extra_ns[@]}"; do ip netns del "$ns" 2>/dev/null; done; _prog_cleanup || exit 1' EXIT
# A third computer, joined to this computer (A) by a link of its own.
add_third_netns "$RA_NETNS_A"

partner_session "$colour" controller-reconnect-busy-before 300

# --- cut; Reconnect while the link is still down ------------------------------------------------
partner_link down
prog_wait_log app 'Showing the disconnected page' 40
partner_wait b '^session-end' 40
_reconnect() { click_reconnect "$view"; _prog_poll 3 _prog_log_has app 'Reconnect requested'; }
poll_for 20 _reconnect || fail "the Reconnect button took no click"
prog_wait_log app 'Session state outgoing pending -> controller broken (reconnect attempt failed)' 30
_prog_viewable "$view" || fail "the controller window went with the failed attempt"

# --- a third computer asks: busy, by the state ----------------------------------------------------
RA_NETNS_B=$RA_NETNS_C partner c --connect-ip "$RA_IP_BC" --run-seconds 60
partner_wait c '^error The computer is in remote session' 30
prog_wait_log app 'answered busy: "state controller broken"' 5
grep '^answer' "$PROG_WORK/c.log" && fail "the third computer got more than busy"
_prog_log_has app 'Session state controller broken -> incoming check' && fail "the third computer's request was let in"
_prog_viewable "$view" || fail "the controller window went with the third computer's request"

# --- the link back: Reconnect gives a new session ---------------------------------------------------
partner_link up
ip netns exec "$RA_NETNS_A" ping -c1 -W5 "$RA_IP_B" >/dev/null || fail "the link did not come back"
_loading_again() { [ "$(prog_log_count app 'Session state outgoing pending -> controller loading')" -ge 2 ]; }
_again() { click_reconnect "$view"; _prog_poll 5 _loading_again; }
poll_for 30 _again || fail "Reconnect with the link back gave no session"
partner_wait b '^session-start role=controlled' 30 2
wait_for_colour "$view" "$colour" 20 "$PROG_ART/controller-reconnect-busy-after.png"
echo PASS
