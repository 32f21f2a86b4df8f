#!/usr/bin/env bash
# A partner reached by code that is busy in another session: A is told so, and nothing of the
# request stays behind. The desktop's start service finds A free, and Exit quits without asking
# about a session, with no record beyond the unanswered request's.
. "$RA_SOURCE_DIR/tests/e2e/lib.sh"
CONTROLLER=a

e2e_signaling
e2e_desktops
e2e_start a
e2e_sign_in a alice 1001
# B is a session harness signed in by code, in a session with a third one (C).
on b prog_harness hb --listen --answer control --signaling 2001 --run-seconds 300
code=$(e2e_harness_code hb)
on b prog_harness hc --signaling 2002 --connect-code "$code" --run-seconds 300
prog_wait_log hb '^session-start role=controlled' 30
home_wait_count signaling 'signed in as' 3 30
e2e_step "B is in a session by code with C"

e2e_connect a "$code"
prog_wait_log a 'Status line: "The computer is in remote session, please try later"' 30
e2e_step "A asked B's code and was told B is busy"

[ "$(on a prog_provide a 10.1.2.3)" = 0 ] || fail "the start service found A busy after the busy answer"
on a prog_title_menu a "$WIN_a" 64
prog_wait_exit a 15
statuses=$(e2e_records a | cut -d'|' -f1 | paste -sd' ')
[ "$statuses" = "Not answered" ] || fail "A's records: '$statuses'"
e2e_step "A quit from its menu without a question; its one record is the unanswered request"
echo PASS
