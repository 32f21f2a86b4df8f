#!/usr/bin/env bash
# Two harness peers in two network namespaces, connected by IP address: screen, chat, input,
# the end paths, and a second session after the first.
. "$(dirname "$0")/lib.sh"
: "${RA_NETNS_A:?} ${RA_NETNS_B:?} ${RA_IP_B:?}"

start_display B '#3366cc'

# --- accepted with control; chat both ways; input; closed by the controller; twice -----------
peer b "$RA_NETNS_B" "$DISPLAY_B" --listen --answer control --chat "hello from b" --run-seconds 120
wait_for b '^ready' 10
peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --save-frame "$work/frame.png" --chat "hello from a" \
  --mouse --key --end close --end-after 2 --sessions 2 --quit-after-end --run-seconds 100
wait_for a '^first-frame 1920x1080' 60
wait_for b 'message .*"data":"hello from a"' 10
wait_for a 'message .*"data":"hello from b"' 10
wait_for b 'input mouse .*"event":5.*"pos":\[0.5,0.5\]' 10
wait_for b 'input key .*"event":6.*"key":65' 10
wait_for a 'session-end flag=NormalExit' 15
wait_for b 'session-end flag=NormalExit' 15
rgb=$(pixel "$work/frame.png" 960 540)
IFS=, read -r r g b <<< "$rgb"
# #3366cc after a first, low-bitrate key frame and the trip through I420: allow the codec's shift.
near() { [ $(($1 - $2)) -le 30 ] && [ $(($2 - $1)) -le 30 ]; }
near "$r" 0x33 && near "$g" 0x66 && near "$b" 0xcc || fail "frame colour $rgb is not #3366cc"
wait_for a 'exit' 40
[ "$(count a 'first-frame 1920x1080')" -eq 2 ] || fail "the second session did not show a frame"
# The controlled side may see the second close after the controller has gone.
wait_count b 'session-end flag=NormalExit' 2 15
[ "$(count b 'session-end flag=NormalExit')" -eq 2 ] || fail "controlled side did not end twice"
echo "accepted sessions: ok"

# --- disconnect ends both sides through the disconnect path -----------------------------------
peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --end disconnect --end-after 1 --quit-after-end --run-seconds 60
wait_for a 'session-end flag=DisconnectExit' 30
wait_for b 'session-end flag=DisconnectExit' 15
wait_for a 'exit' 10
echo "disconnect: ok"

# --- the network between them is cut: both sides end with a crash --------------------------
peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --run-seconds 90
wait_for a '^first-frame' 60
veth_a=$(ip -n "$RA_NETNS_A" -o link show type veth | awk -F'[ :@]+' '{print $2}')
# The namespaces are shared with the next tests: the link comes back even when this one fails.
exit_hooks+=("ip -n '$RA_NETNS_A' link set '$veth_a' up")
ip -n "$RA_NETNS_A" link set "$veth_a" down
wait_for b 'session-end flag=CrashExit' 60
wait_for a 'session-end flag=CrashExit' 60
ip -n "$RA_NETNS_A" link set "$veth_a" up
kill "$PID_a"
echo "network cut: ok"

# --- the controller process dies: its LAN socket closes without a word, the session ends as a
# broken one, as the cut above did -------------------------------------------------------------
peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --run-seconds 60
wait_for a '^first-frame' 60
kill -9 "$PID_a"
# The cut above left one such line already: wait for the second.
wait_count b 'session-end flag=CrashExit' 2 40
[ "$(count b 'session-start')" -eq "$(count b 'session-end')" ] || fail "controlled side still in a session"
echo "killed controller: ok"
kill "$PID_b"

# --- declined ---------------------------------------------------------------------------------
peer b "$RA_NETNS_B" "$DISPLAY_B" --listen --answer decline --run-seconds 60
wait_for b '^ready' 10
peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --quit-after-end --run-seconds 30
wait_for a 'answer ack=3 state=3' 20
wait_for a 'exit' 10
grep -q 'session-start' "$work/b.log" && fail "a declined request started a session"
echo "declined: ok"
echo "5 passed, 0 failed"
