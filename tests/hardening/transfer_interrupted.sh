#!/usr/bin/env bash
# The link between the two computers drops in the middle of a paste: the receiving side's
# progress window says the transfer was interrupted and names the file that did not arrive (and
# keeps saying it), nothing of it stays under its name, the copying side is told which files did
# not reach the partner, and both programs later exit cleanly, the controller with its video
# sink and a cancelled transfer behind it.
. "$(dirname "$0")/../session/lib.sh"
: "${RA_NETNS_A:?} ${RA_NETNS_B:?} ${RA_IP_B:?}"

paste=$work/paste-b
mkdir -p "$paste" "$work/src-a/files"
head -c 100000000 /dev/zero > "$work/src-a/files/big.bin"

start_display B '#602040'
peer b "$RA_NETNS_B" "$DISPLAY_B" --listen --answer control --paste-into "$paste" --run-seconds 75
wait_for b '^ready' 10
peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --copy "$work/src-a/files" --run-seconds 60
wait_for b '^progress-shown' 30
# Until whole it is written beside its target under a temporary name.
for _ in $(seq 300); do
  [ "$(find "$paste" -name '.partial-*' -size +2000k | wc -l)" -gt 0 ] && break
  sleep 0.1
done
[ -e "$paste/files/big.bin" ] && fail "the file had its name before it was whole"

veth_a=$(ip -n "$RA_NETNS_A" -o link show type veth | awk -F'[ :@]+' '{print $2}')
exit_hooks+=("ip -n '$RA_NETNS_A' link set '$veth_a' up")
ip -n "$RA_NETNS_A" link set "$veth_a" down
wait_for b '^progress-message The transfer was interrupted' 40
ip -n "$RA_NETNS_A" link set "$veth_a" up
grep -q 'paste-complete' "$work/b.log" && fail "the cut paste was reported complete"
wait_for b '^progress-message These files did not arrive: big.bin' 40
wait_for a '^notification These files did not reach the partner: .*big.bin' 40
[ -z "$(find "$paste" -type f)" ] || { find "$paste" -type f; fail "the cut paste left files behind"; }
# The session's end after the drop leaves the message on screen: only the user closes it.
wait_for b 'session-end' 60
sleep 1
sed -n '/^progress-message The transfer was interrupted/,$p' "$work/b.log" | grep -q '^progress-closed' &&
  fail "the interruption message was taken off the screen"
echo "interruption shown: ok"

wait "$PID_a"; rc_a=$?
wait "$PID_b"; rc_b=$?
[ "$rc_a" -eq 0 ] && [ "$rc_b" -eq 0 ] || fail "exit status: controller $rc_a, controlled side $rc_b"
tail -n 1 "$work/a.log" | grep -q '^exit' || fail "the controller did not reach its end"
tail -n 1 "$work/b.log" | grep -q '^exit' || fail "the controlled side did not reach its end"
echo "clean exit after the cancelled transfer: ok"
echo "2 passed, 0 failed"
