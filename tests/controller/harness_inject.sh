#!/usr/bin/env bash
# The session harness as the controlled side injects the controller's input through the device
# controller into its own X display, where an X client sees it at the mapped place; in View mode
# the gate lets nothing through. Over a far link the data channel opens round trips after the
# first frame, and the input sent once the session is up still arrives.
. "$RA_SOURCE_DIR/tests/session/lib.sh"
. "$RA_SOURCE_DIR/tests/harness/shaped-link.sh"

start_display B '#404040'
DISPLAY=$DISPLAY_B xev -root -event mouse -event keyboard > "$work/xev.log" 2>&1 &
pids+=($!)
peer b "$RA_NETNS_B" "$DISPLAY_B" --listen --answer control --inject --run-seconds 100
wait_for b '^ready' 10

peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --mouse --key --end close --end-after 3 --quit-after-end --run-seconds 60
wait_for b '^input key .*"event":7' 20
wait_for a '^exit' 30
grep -A2 '^ButtonPress' "$work/xev.log" | grep -q 'root:(960,540)' || fail "no click at 960,540 on the partner's display"
grep -A4 '^KeyPress' "$work/xev.log" | grep -q 'keysym 0x61, a' || fail "no key A on the partner's display"

# View mode: the messages arrive, the gate drops them.
kill "$PID_b"; wait "$PID_b" 2>/dev/null || true
presses=$(grep -c '^ButtonPress\|^KeyPress' "$work/xev.log")
peer b "$RA_NETNS_B" "$DISPLAY_B" --listen --answer view --inject --run-seconds 100
wait_for b '^ready' 10
peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --view --mouse --key --end close --end-after 3 --quit-after-end --run-seconds 60
wait_for a '^exit' 30
grep -q '^session-start role=controlled mode=view' "$work/b.log" || fail "the second session was not in View mode"
[ "$(count b '^input key .*"event":7')" -ge 1 ] || fail "the second session's key did not reach the harness"
[ "$(grep -c '^ButtonPress\|^KeyPress' "$work/xev.log")" -eq "$presses" ] || fail "input was injected in View mode"

# 400 ms round trip: the first frame comes before the channel has opened.
kill "$PID_b"; wait "$PID_b" 2>/dev/null || true
shaped_link far
shaped_delay 200
keys=$(grep -c '^KeyPress' "$work/xev.log")
peer b "$RA_NETNS_SB" "$DISPLAY_B" --listen --answer control --inject --run-seconds 100
wait_for b '^ready' 10
peer a "$RA_NETNS_SA" "" --connect-ip "$RA_IP_SB" --mouse --key --end close --end-after 3 --quit-after-end --run-seconds 60
wait_for a '^exit' 60
grep -q 'webrtc send data failed' "$work/a.err" && fail "far link: the controller sent input before its channel was open"
[ "$(count b '^input key .*"event":7')" -ge 1 ] || fail "far link: the key did not reach the harness"
[ "$(grep -c '^KeyPress' "$work/xev.log")" -gt "$keys" ] || fail "far link: no key A on the partner's display"
echo PASS
