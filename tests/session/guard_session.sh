#!/usr/bin/env bash
# A running LAN session against what it must shrug off: set-up messages sent before the request
# was accepted, a table of bad data-channel messages, and third parties that connect meanwhile.
. "$(dirname "$0")/lib.sh"
: "${RA_NETNS_A:?} ${RA_NETNS_B:?} ${RA_IP_B:?}"

start_display B '#208040'
add_third_netns

# The bad-input table: not JSON, a JSON array, unknown "msg", "msg" of the wrong type, input
# "content" of the wrong type, an input check naming a key that is none, handshakes that belong
# to the connection manager, binary junk with a zero byte, a file message cut inside its head,
# and a 1 MiB chat text.
bad=(
  'this is not json'
  '[1, 2, 3]'
  '{"msg": 99, "ack": 0}'
  '{"msg": "x"}'
  '{"msg": 4, "content": 5}'
  '{"msg": 5, "content": [6, 65]}'
  '{"msg": 14, "seq": 1, "keys": [65, "x"]}'
  '{"msg": 9, "data": 5, "ack": 0}'
  '{"msg": 1, "ack": 0, "msgtype": 4}'
  '{"msg": 6, "ack": 0, "msgtype": 4}'
)
printf '{"msg": 9, "ack": 0, "data": "%s"}' "$(head -c $((1024 * 1024)) /dev/zero | tr '\0' x)" > "$work/big.json"
printf '\001\002\000{"msg": 9}' > "$work/junk.bin"
printf '\000\000\000\002\000\001' > "$work/short-file.bin"
raw_args=()
for m in "${bad[@]}"; do raw_args+=(--send-raw "$m"); done
raw_args+=(--send-raw "@$work/big.json" --send-raw "@$work/junk.bin" --send-raw "@$work/short-file.bin")

# --- set-up before acceptance; bad input; busy third parties; the session goes on ----------
peer b "$RA_NETNS_B" "$DISPLAY_B" --listen --answer control --answer-delay 3 --chat "hello from b" \
  --run-seconds 120
wait_for b '^ready' 10
peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --early-setup "${raw_args[@]}" --send-after 6 \
  --chat "after bad input" --end close --end-after 10 --quit-after-end --run-seconds 60
wait_for a '^early-setup' 10
wait_for b '^request ' 10
wait_for b.err 'Dropping session set-up from' 5
wait_for b '^session-start' 10
in_order "$work/b.err" 'harness: session-start' 'Initializing peer connection' \
  || fail "the controlled side built a peer connection before accepting"
in_order "$work/b.err" 'harness: session-start' 'DesktopVideoCapturer' \
  || fail "the controlled side captured its screen before accepting"
echo "set-up before acceptance: ok"

wait_for a '^first-frame 1920x1080' 60
# A third computer connects during the session (from its own address, then from the
# controller's address): it is turned away busy and the session is untouched.
peer c "$RA_NETNS_C" "" --connect-ip "$RA_IP_BC" --run-seconds 20
wait_for c '^error The computer is in remote session, please try later' 10
peer d "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --run-seconds 20
wait_for d '^error The computer is in remote session, please try later' 10
[ "$(count b '^request ')" -eq 1 ] || fail "a third party's request reached the controlled side"
grep -q 'session-end' "$work/b.log" "$work/a.log" && fail "a third party ended the session"
echo "busy third parties: ok"

wait_for b 'message .*"data":"after bad input"' 20
wait_for a 'message .*"data":"hello from b"' 10
for line in "Can't parse message." 'Dropping a control message whose "msg" is not a number' \
    'Ignoring data-channel message 99' 'Ignoring data-channel message 1' 'Ignoring data-channel message 6' \
    'Dropping data-channel message 4 with a member of the wrong type' \
    'Dropping data-channel message 9 with a member of the wrong type' \
    'Dropping data-channel message 14 with an item of "keys" out of range' \
    'Dropping a file message shorter than its head'; do
  grep -qF -- "$line" "$work/b.err" || fail "no log line: $line"
done
grep -q 'input ' "$work/b.log" && fail "input with a malformed content reached the device controller"
grep -q '"data":5' "$work/b.log" && fail "a chat whose text is not text was handed on"
grep -q 'xxxxxxxx' "$work/b.log" && fail "the 1 MiB chat was handed on"
grep -q 'Not sending an oversized control message of 1048' "$work/a.err" || fail "the 1 MiB chat was not refused by its sender"
wait_for a 'session-end flag=NormalExit' 20
wait_for b 'session-end flag=NormalExit' 15
[ "$(count b 'session-end')" -eq 1 ] || fail "the controlled side ended more than once"
echo "bad input: ok"
echo "3 passed, 0 failed"
