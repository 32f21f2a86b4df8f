#!/usr/bin/env bash
# One press, one attempt: Connect double-clicked sends one request and starts its session; when
# the partner stops answering, Reconnect double-clicked sends one request, the way the session
# went (by IP address), even after a refused request by code came in meanwhile, and brings the
# video back. The partners are session harnesses, on computer B's desktop.
. "$RA_SOURCE_DIR/tests/e2e/lib.sh"
CONTROLLER=a

e2e_signed_a
code_a=$(e2e_code a)
# The partner takes a moment to answer, as a user does.
on b prog_harness hb --listen --answer control --answer-delay 2 --run-seconds 500
prog_wait_log hb '^ready' 30
requests() { prog_log_count hb '^request '; }

# double_click WIN X Y: two clicks 120 ms apart, as a hasty user's double click.
double_click() { xdotool mousemove --window "$1" "$2" "$3" sleep 0.1 click --repeat 2 --delay 120 1; }

# --- Connect double-clicked -------------------------------------------------------------------
e2e_show a
on a home_click "$WIN_a" "$HOME_GIVE_HELP"
sleep 0.3
on a home_type "$WIN_a" "$RA_IP_B"
read -r cx cy <<< "$HOME_CONNECT"
on a double_click "$WIN_a" "$cx" "$cy"
prog_wait_log hb '^session-start role=controlled' 30
VIEW_a=$(on a controller_window 30)
e2e_sees "$VIEW_a" "$E2E_COLOUR_b" 30
[ "$(requests)" = 1 ] || fail "a double click on Connect sent $(requests) requests"
e2e_step "A double-clicked Connect: one request, and A sees B's screen"

# --- Reconnect double-clicked, after a request by code -----------------------------------------
# The partner's program stops (its process frozen): A's connection to it breaks, A's own links
# stay up.
kill -STOP "$PID_hb"
prog_wait_log a 'Showing the disconnected page' 40
e2e_step "B stopped answering; A shows its reconnect page"
on a prog_harness hx --signaling 2003 --connect-code "$code_a" --run-seconds 120
# Answered busy by A's state, before any request check: no answer beside it.
prog_wait_log hx '^error The computer is in remote session' 30
prog_wait_log a 'answered busy: state "controller broken"' 10
_prog_log_has hx '^answer' && fail "the third computer got an answer beside busy"
kill -CONT "$PID_hb"
prog_wait_log hb '^session-end' 60
# A click that reaches the page before it takes input is lost: double-click until A asks.
_reconnect() {
  on a xdotool windowactivate --sync "$VIEW_a" > /dev/null 2>&1 || true
  local w hh; read -r w hh <<< "$(on a window_size "$VIEW_a")"
  on a double_click "$VIEW_a" $((w / 2 + 110)) $((50 + (hh - 50) / 2 + 158))
  _prog_poll 3 _prog_log_has a 'Reconnect requested'
}
poll_for 20 _reconnect || fail "A's Reconnect took no click"
prog_wait_log_count hb '^session-start role=controlled' 2 30
e2e_sees "$VIEW_a" "$E2E_COLOUR_b" 30
sleep 2
[ "$(requests)" = 2 ] || fail "a double click on Reconnect sent $(( $(requests) - 1 )) requests"
e2e_step "A was asked by code (busy) and double-clicked Reconnect: one request, and A sees B's screen again"
e2e_idle_mark a
on a close_session "$VIEW_a"
e2e_idle a
prog_wait_log_count hb '^session-end' 2 30

echo PASS
