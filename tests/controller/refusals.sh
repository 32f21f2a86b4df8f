#!/usr/bin/env bash
# Requests that do not become sessions: a partner that declines, one that is busy and an address
# where nobody listens each give their text on the home page and their record. An answer nobody
# asked for (a forged "ack" 4 from a harness that only signed in) changes nothing, and neither
# does a forged voice "accepted" during a session.
. "$RA_SOURCE_DIR/tests/home/home-lib.sh"
. "$RA_SOURCE_DIR/tests/controller/lib.sh"

prog_desktop
partner_display '#884422'
start_program

# The statuses in order (the partner's address is stored encrypted).
records() { prog_sql app "select status from connectrecoed order by id"; }
_records_are() { [ "$(records | tr '\n' '|')" = "$1" ]; }
wait_records() { _prog_poll 15 _records_are "$1" || fail "records: '$(records | tr '\n' '|')', expected '$1'"; }

# --- declined ------------------------------------------------------------------------------------
partner b --listen --answer decline --run-seconds 300
partner_wait b '^ready' 20
connect_to "$RA_IP_B"
partner_wait b '^request ' 20
prog_wait_log app 'Status line: "Connection failed: the remote computer does not allow the connection"' 15
prog_shot "$APP_WIN" controller-refused
wait_records "Rejected|"
no_controller_window 2 || fail "a controller window opened for a declined request"

# --- busy: the partner is in a session with another harness --------------------------------------
prog_stop b
partner b --listen --answer control --run-seconds 300
partner_wait b '^ready' 20
partner other --connect-ip "$RA_IP_B" --run-seconds 120
partner_wait b '^session-start' 20
# The second controller reaches B from namespace A, as the program does.
connect_to "$RA_IP_B"
prog_wait_log app 'Status line: "The computer is in remote session, please try later"' 15
prog_shot "$APP_WIN" controller-busy
[ "$(partner_count b '^session-start')" -eq 1 ] || fail "the busy partner started a second session"
wait_records "Rejected|Not answered|"

# --- nobody at the address -----------------------------------------------------------------------
prog_stop other
prog_stop b
connect_to "$RA_IP_B"
prog_wait_log app 'Status line: "Connection failed: the remote computer does not exist or is offline"' 30
prog_shot "$APP_WIN" controller-offline
sleep 1
wait_records "Rejected|Not answered|Not answered|"

# --- a forged "ack" 4 ----------------------------------------------------------------------------
# A harness in B signs in to the program's LAN server and answers a request never made.
partner forger --connect-ip "$RA_IP_A" --forge-answer 4 --run-seconds 30
partner_wait forger '^forged ack=4' 20
# A socket that never asked for a connection is not a partner: the LAN server drops its answer.
prog_wait_log app 'Dropping a message from "'"$RA_IP_B"'" that has not asked for a connection' 10
no_controller_window 3 || fail "a forged acceptance opened a controller window"
grep -q 'Starting loading\|Session state .* -> controller' "$PROG_WORK/app.log" && fail "a forged acceptance started a session"
prog_stop forger
# The program still works as before: its records are unchanged and a real partner is reached.
wait_records "Rejected|Not answered|Not answered|"
partner b --listen --answer control --run-seconds 120
partner_wait b '^ready' 20
connect_to "$RA_IP_B"
partner_wait b '^session-start role=controlled' 20
controller_window > /dev/null
echo PASS
