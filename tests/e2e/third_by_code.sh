#!/usr/bin/env bash
# A session by IP address that nothing outside it breaks. A and B are in a session; the signaling
# service restarts and both sign in to it again. A third computer then asks A, and then B, by
# code: it is told busy each time, the session goes on (a change on B's screen still reaches A),
# and B's records hold the one session.
. "$RA_SOURCE_DIR/tests/e2e/lib.sh"
CONTROLLER=a

e2e_signed_pair
e2e_session
e2e_step "A sees B's screen in a session by IP address"

# --- the signaling service restarted during the session -----------------------------------------
for c in a b; do eval "down_$c=\$(home_log_count $c 'Disconnected from server')"; done
kill "$E2E_SIGNALING_PID"; wait "$E2E_SIGNALING_PID" 2>/dev/null || true
home_wait_count a 'Disconnected from server' $((down_a + 1)) 30
home_wait_count b 'Disconnected from server' $((down_b + 1)) 30
e2e_signaling
home_wait_count signaling 'signed in as' 2 60
# Each program renews its code once its sign-in is through: then both have signed in again.
home_wait_count signaling 'renewed its code' 2 30
# code_of USER: the code the service gave USER's computer last (at its sign-in, or renewed since).
code_of() {
  awk -v u="$1" '$3 == "signed" && $6 == u { id = $2; code = $9 }
                 $2 == id && $3 == "renewed" { code = $NF } END { print code }' "$PROG_WORK/signaling.log"
}
code_a=$(code_of alice) code_b=$(code_of bob)
[ -n "$code_a" ] && [ -n "$code_b" ] || fail "no codes in the signaling service's log"
e2e_step "the signaling service restarted; both signed in again (A $code_a, B $code_b)"

# --- a third computer asks each of them by code ---------------------------------------------------
uid=3000
for target in a b; do
  uid=$((uid + 1))
  eval "code=\$code_$target"
  on a prog_harness "c$target" --signaling "$uid" --connect-code "$code" --run-seconds 30
  prog_wait_log "c$target" '^error The computer is in remote session, please try later' 30
  prog_stop "c$target"
  e2e_sees "$VIEW_a" "$E2E_COLOUR_b" 5
  e2e_step "C asked $target by code and was told busy; A still sees B's screen"
done
on b xsetroot -solid '#33aa55'
e2e_sees "$VIEW_a" '#33aa55' 30
e2e_step "B's screen changed colour; the change reached A"
grep -q 'Switching mode from [0-9] to 2' "$PROG_WORK/a.log" "$PROG_WORK/b.log" \
  && fail "a request by code switched a manager during the session"

e2e_idle_mark a; e2e_idle_mark b
on a close_session "$VIEW_a"
e2e_idle a
e2e_idle b
e2e_step "A closed the session; both are idle"
_one_record() { [ "$(e2e_records b | cut -d'|' -f1 | paste -sd' ')" = Connected ]; }
_prog_poll 10 _one_record || fail "B's records: '$(e2e_records b | paste -sd' ')', not the one session"
echo PASS
