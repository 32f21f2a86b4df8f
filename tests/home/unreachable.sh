#!/usr/bin/env bash
# The code area of the real program while the signaling service is down: it says that the service
# cannot be reached once the first attempt has failed, before the next one, keeps trying, and shows
# the code once the service is back on the same address.
. "$RA_SOURCE_DIR/tests/home/home-lib.sh"
prog_desktop
home_signaling_server
port=$RA_SIGNALING_PORT
kill "${_prog_pids[-1]}"
wait "${_prog_pids[-1]}" 2>/dev/null || true
home_accept_agreement app
home_sign_in
prog_start app
win=$(prog_main_window app)
failed='Code area: "Failed to connect to the server, please try again!"'
prog_wait_log app "$failed" 30
sleep 0.5
prog_shot "$win" home_code_server_unreachable
# The message came with the first failed attempt, before the second one failed.
home_wait_count app 'Websocket error' 2 40
line_of() { grep -n -- "$1" "$PROG_WORK/app.log" | sed -n "${2}p" | cut -d: -f1; }
[ "$(line_of 'Websocket error' 1)" -lt "$(line_of "$failed" 1)" ] || fail "the area spoke of a failure before any attempt"
[ "$(line_of "$failed" 1)" -lt "$(line_of 'Websocket error' 2)" ] || fail "the area said so only after the second failed attempt"

home_signaling_server --port "$port"
prog_wait_log app 'Code area: "Code expires in' 60
echo "unreachable: ok"
