#!/usr/bin/env bash
# Hostile sockets against a listening controlled side: one that completes its WebSocket
# upgrade and stays silent, one that sends junk first, one that signs in and never asks for a
# connection. None of them may hold the computer: a real partner arriving 11 s later is served.
. "$(dirname "$0")/../session/lib.sh"
: "${RA_NETNS_A:?} ${RA_NETNS_B:?} ${RA_IP_B:?}"
PROBE=$RA_BUILD_DIR/tools/lan-probe/lan-probe
url=ws://$RA_IP_B:49214

# probe NAME ARGS...: a raw client in namespace A; its output in NAME.log.
probe() {
  local name=$1; shift
  : > "$work/$name.log"
  ip netns exec "$RA_NETNS_A" "$PROBE" --url "$url" "$@" > "$work/$name.log" 2>"$work/$name.err" &
  pids+=($!)
}

start_display B '#336699'
peer b "$RA_NETNS_B" "$DISPLAY_B" --listen --answer control --run-seconds 120
wait_for b '^ready' 10

probe silent --hold 60
probe junk --send 'this is not json' --hold 60
wait_for silent '^connected' 10
wait_for junk '^closed' 10
grep -q '^received' "$work/junk.log" && fail "the junk socket was answered"
# It keeps its heartbeats going, so that only the missing request can end it.
probe signin --send '{"signal":0,"ack":0,"data":{"version":"1.1.0"}}' --heartbeat 2 --hold 60
wait_for signin '^received .*"ack": 1' 10

sleep 11
peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --end close --end-after 1 --quit-after-end --run-seconds 60
wait_for b '^request ' 20
wait_for a '^first-frame 1920x1080' 30
wait_for a 'session-end flag=NormalExit' 20
grep -q '^error' "$work/a.log" && fail "the partner was turned away"
grep -q '^error' "$work/b.log" && fail "the controlled side showed an error for a hostile socket"

# The signed-in socket was closed about 10 s after its sign-in; the silent one held nothing.
wait_for signin '^closed' 1
ms=$(sed -n 's/^closed after //p' "$work/signin.log")
[ "$ms" -ge 9500 ] && [ "$ms" -le 14000 ] || fail "signed-in socket closed after $ms ms, not about 10 s"
grep -q '^closed' "$work/silent.log" && fail "the silent socket was closed before its first-data time-out"
grep -q 'No connection request from' "$work/b.err" || fail "no log line for the signed-in socket's close"
grep -q 'whose first message is not a sign-in' "$work/b.err" || fail "no log line for the junk socket's close"
echo "hostile sockets hold nothing, the partner 11 s later is served: ok"
echo "1 passed, 0 failed"
