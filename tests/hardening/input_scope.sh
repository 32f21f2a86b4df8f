#!/usr/bin/env bash
# The partner's input against the real device controller on a real X display: a partner who
# holds only View moves nothing (the pointer stays where it was, read from the X server), and
# positions or amounts no real view sends (1e300, -1e300) are dropped with a log line.
. "$(dirname "$0")/../session/lib.sh"
: "${RA_NETNS_A:?} ${RA_NETNS_B:?} ${RA_IP_B:?}"

start_display B '#204060'
pointer() { DISPLAY=$DISPLAY_B xdotool getmouselocation | sed 's/^x:\([0-9]*\) y:\([0-9]*\).*/\1,\2/'; }
DISPLAY=$DISPLAY_B xdotool mousemove 700 400
[ "$(pointer)" = "700,400" ] || fail "could not place the pointer: $(pointer)"

# --- view only: move, press, release and a key from the partner; nothing reaches X ---------
peer b "$RA_NETNS_B" "$DISPLAY_B" --listen --answer view --inject --run-seconds 200
wait_for b '^ready' 10
peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --view --mouse --key --chat "after input" \
  --end close --end-after 2 --quit-after-end --run-seconds 150
wait_for b 'message .*"data":"after input"' 30
wait_for b.err 'Remote control not granted, dropping keyboard message' 5
[ "$(grep -c 'Remote control not granted, dropping mouse message' "$work/b.err")" -eq 3 ] ||
  fail "not every mouse message was refused"
[ "$(pointer)" = "700,400" ] || fail "view-only input moved the pointer to $(pointer)"
wait_for a 'session-end' 20
kill "$PID_b"; wait "$PID_b" 2>/dev/null || true
echo "view only leaves the pointer where it was: ok"

# --- control: a real move lands; numbers out of range are dropped, the pointer stays ---------
peer b "$RA_NETNS_B" "$DISPLAY_B" --listen --answer control --inject --run-seconds 200
wait_for b '^ready' 10
peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" \
  --send-raw '{"msg": 4, "content": {"event": 5, "button": 0, "pos": [0.25, 0.25]}}' \
  --send-raw '{"msg": 4, "content": {"event": 2, "button": 1, "pos": [1e300, 0.5]}}' \
  --send-raw '{"msg": 4, "content": {"event": 5, "button": 0, "pos": [0.5, -1e300]}}' \
  --send-raw '{"msg": 4, "content": {"event": 31, "amount": 1e300, "orientation": 2}}' \
  --send-raw '{"msg": 7, "index": 1e300, "ack": 0}' \
  --chat "after input" --end close --end-after 2 --quit-after-end --run-seconds 150
wait_for b 'message .*"data":"after input"' 30
[ "$(pointer)" = "480,270" ] || fail "pointer at $(pointer), not 480,270 where the one valid move put it"
for line in 'Dropping data-channel message 4 with "pos" out of range: [1e+300, 0.5]' \
    'Dropping data-channel message 4 with "pos" out of range: [0.5, -1e+300]' \
    'Dropping data-channel message 4 with "amount" out of range: 1e+300' \
    'Dropping data-channel message 7 with "index" out of range: 1e+300'; do
  grep -qF -- "$line" "$work/b.err" || fail "no log line: $line"
done
[ "$(count b '^input mouse')" -eq 1 ] || fail "a dropped message reached the device controller"
wait_for a 'session-end' 20
echo "out-of-range positions and amounts are dropped: ok"
echo "2 passed, 0 failed"
