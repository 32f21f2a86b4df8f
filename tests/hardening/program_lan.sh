#!/usr/bin/env bash
# The real program as the listening controlled computer, against an attacker on the LAN and a
# modified partner: sockets that stay silent, send junk or sign in and never ask hold nothing (a
# real partner 11 s later is asked and served); positions out of range (1e300) never reach the
# X server; a file no paste asked for is not written.
set -u
. "$RA_SOURCE_DIR/tests/controlled/lib.sh"
PROBE=$RA_BUILD_DIR/tools/lan-probe/lan-probe
prog_desktop
ctl_program
ctl_watch_input

# probe NAME ARGS...: a raw LAN client in namespace A; its lines in $PROG_WORK/NAME.log.
probe() {
  local name=$1; shift
  ip netns exec "$RA_NETNS_A" "$PROBE" --url "ws://$RA_IP_B:49214" "$@" > "$PROG_WORK/$name.log" 2>&1 &
  _prog_pids+=($!)
}
probe silent --hold 90
probe junk --send 'this is not json' --hold 90
prog_wait_log silent '^connected' 10
prog_wait_log junk '^closed' 10
grep -q '^received' "$PROG_WORK/junk.log" && fail "the junk socket was answered"
# Its heartbeats keep it alive, so only the missing connect request can end it.
probe signin --send '{"signal":0,"ack":0,"data":{"version":"1.1.0"}}' --heartbeat 2 --hold 90
prog_wait_log signin '^received .*"ack": 1' 10

sleep 11
desk=$(prog_home ctl)/Desktop
CTL_HARNESS_ARGS="--forge-file 2:$desk/unasked.txt" ctl_harness h
hsay h connect
dlg=$(ctl_dialog "Remote Connection Request")
ctl_dialog_mode "$dlg" control
ctl_dialog_button "$dlg" 3 2
hwait h '^answer-json.*"mode":1' 20
hwait h '^first-frame' 40
grep -q '^closed' "$PROG_WORK/silent.log" && fail "the silent socket was closed before its first-data time-out"
ms=$(sed -n 's/^closed after //p' "$PROG_WORK/signin.log")
[ -n "$ms" ] && [ "$ms" -ge 9500 ] && [ "$ms" -le 14000 ] || fail "signed-in socket closed after '$ms' ms, not about 10 s"
prog_wait_log ctl 'No connection request from' 1
prog_wait_log ctl 'whose first message is not a sign-in' 1
echo "hostile sockets hold nothing, the partner 11 s later is served: ok"

# Control granted: one valid move lands; positions and amounts out of range are dropped.
xdotool mousemove 700 400
mark=$(input_mark)
hsay h 'raw {"msg": 4, "content": {"event": 5, "button": 0, "pos": [0.25, 0.25]}}'
_at() { [ "$(pointer)" = "$1" ]; }
_prog_poll 10 _at 480,270 || fail "the valid move did not land: pointer at $(pointer)"
hsay h 'raw {"msg": 4, "content": {"event": 2, "button": 1, "pos": [1e300, 0.5]}}'
hsay h 'raw {"msg": 4, "content": {"event": 5, "button": 0, "pos": [0.5, -1e300]}}'
hsay h 'raw {"msg": 4, "content": {"event": 31, "amount": 1e300, "orientation": 2}}'
hsay h 'raw {"msg": 4, "content": {"event": 5, "button": 0, "pos": [1e308, 1e308]}}'
for line in 'Dropping data-channel message 4 with "pos" out of range: [1e+300, 0.5]' \
    'Dropping data-channel message 4 with "pos" out of range: [0.5, -1e+300]' \
    'Dropping data-channel message 4 with "amount" out of range: 1e+300' \
    'Dropping data-channel message 4 with "pos" out of range: [1e+308, 1e+308]'; do
  _prog_poll 10 grep -qF -- "$line" "$PROG_WORK/ctl.log" || fail "no log line: $line"
done
sleep 1
[ "$(pointer)" = 480,270 ] || fail "an out-of-range message moved the pointer to $(pointer)"
[ -z "$(input_since "$mark")" ] || fail "an out-of-range message reached the X server: $(input_since "$mark")"
echo "out-of-range positions and amounts are dropped: ok"

# The forged file, two seconds into the session, with no paste behind it.
hwait h "^forging $desk/unasked.txt" 10
prog_wait_log ctl 'No paste request pending, dropping file message' 10
[ -e "$desk/unasked.txt" ] && fail "a file announced without a paste was written"
echo "file without a paste: ok"

hsay h close
hwait h '^session-end' 30
prog_alive ctl || fail "the program ended"
echo "3 passed, 0 failed"
