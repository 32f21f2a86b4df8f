#!/usr/bin/env bash
# An acceptance that comes after A stopped waiting: A asks a partner by code and then cancels (Connect
# clicked again), or lets the request run out; the partner accepts only after the withdrawal
# reached it, as when the two cross, and starts its session. A answers that acceptance with the
# close, so the partner's session ends, and starts none itself. The partners are session harnesses
# on B's desktop.
. "$RA_SOURCE_DIR/tests/e2e/lib.sh"
CONTROLLER=a

e2e_signed_a

# late NAME UID HOW: a harness NAME (account UID) that answers only once the request is withdrawn;
# A asks its code and stops waiting HOW (cancel: Connect clicked again; timeout: the request's
# wait runs out). The harness's session that follows must end, and A must start none.
late() {
  local code
  on b prog_harness "$1" --listen --answer control --answer-when-withdrawn --signaling "$2" --run-seconds 300
  code=$(e2e_harness_code "$1")
  local ticks; ticks=$(prog_log_count a 'Connect button: "Cancel (2s)"')
  e2e_idle_mark a
  e2e_connect a "$code"
  prog_wait_log "$1" '^holding the answer' 30
  if [ "$3" = cancel ]; then
    # A second on, as a user cancels: a click right after the first would be its double click.
    prog_wait_log_count a 'Connect button: "Cancel (2s)"' $((ticks + 1)) 20
    on a home_click "$WIN_a" "$HOME_CONNECT"
  fi
  # The request's wait is 60 s on A; the harness answers only after A has withdrawn it.
  e2e_idle a 90
  prog_wait_log "$1" '^session-start role=controlled' 30
  e2e_step "$3: A stopped waiting, and then the partner accepted"
  prog_wait_log "$1" '^session-end' 30
  ! _prog_log_has a 'Session state .* -> controller loading' && ! on a _controller_window > /dev/null \
    || fail "A started a session for the request it withdrew ($3)"
  e2e_step "$3: A answered the late acceptance; the partner's session ended, A has none"
  prog_stop "$1"
}

late hc 2001 cancel
late ht 2002 timeout
statuses=$(e2e_records a | cut -d'|' -f1 | paste -sd' ')
[ "$statuses" = "Canceled Not answered" ] || fail "A's records: '$statuses'"
echo PASS
