#!/usr/bin/env bash
# A helps B with Control over a far link (400 ms round trip, 4 Mbit/s) and copies a big file to B
# while the link has jitter (packets overtake each other), then is cut for a second every 5 s,
# then is clean again. A's next click reaches B's window before the copy has ended: a click never
# waits for a copy, and the session's transport is not left stuck by the rough spell. The copy
# arrives identical. How long the click took after the link cleared is logged.
. "$RA_SOURCE_DIR/tests/e2e/lib.sh"
. "$RA_SOURCE_DIR/tests/harness/shaped-link.sh"
CONTROLLER=a

work=$PROG_WORK pids=()
e2e_exit_hooks+=('kill "${pids[@]}" 2>/dev/null')
shaped_link farcopy
RA_NETNS_A=$RA_NETNS_SA RA_IP_A=$RA_IP_SA RA_NETNS_B=$RA_NETNS_SB RA_IP_B=$RA_IP_SB

e2e_computer a "$RA_NETNS_A" "$RA_IP_A" '#3366cc'
e2e_computer b "$RA_NETNS_B" "$RA_IP_B" '#b86838'
e2e_textwindow b 40 40 460 300 '#40a040'
e2e_helps_b
# At 0.5 MB/s the 40 MB copy takes 80 s at the least, longer than the rough spell and the click.
shaped_rate 4000
shaped_delay 200
e2e_step "the link between A and B is now 400 ms there and back, 4 Mbit/s"

src=$PROG_WORK/a-files/big
mkdir -p "$src"
head -c 40000000 /dev/urandom > "$src/big.bin"
paste=$(prog_home b)/Desktop/from-a
copied=$paste/big/big.bin
arrived() { find "$paste/big" -maxdepth 1 -name '.partial-*' -printf '%s\n' 2>/dev/null | awk '{ n += $1 } END { print n + 0 }'; }
_flowing() { [ "$(arrived)" -gt 0 ]; }

# Jitter of ±100 ms on each way, packets free to pass each other; then the copy starts.
_shaped_set "fifo 0"
_shaped_set "delay 100+50"
e2e_copy_on_a "$src"
prog_wait_log b 'Copy message: .*hadcpfiles true' 30
e2e_paste_on_b "$paste"
_prog_poll 60 _flowing || fail "no byte of the copy arrived on B"
sleep 30
e2e_step "the copy runs under jitter: $(arrived) bytes on B"

_shaped_set "fifo 1"
shaped_delay 200
for _ in 1 2 3; do
  sleep 4
  shaped_drop on; sleep 1; shaped_drop off
done
cleared=$(date +%s%3N)
[ -e "$copied" ] && fail "the copy ended before the link cleared: the test's file is too small for the rate"
e2e_step "the link was cut for a second three times; now clean, $(arrived) bytes on B"

# A clicks at once; its click is waited for and, when it comes, the copy must still be running.
before=$(grep -c '^button' "$PROG_WORK/b-text.log")
read -r tx ty _ <<< "$E2E_TEXT_b"
clicked=$(date +%s%3N)
e2e_click_b $((tx + 100)) $((ty + 60))
_click_or_copy() { [ "$(grep -c '^button' "$PROG_WORK/b-text.log")" -gt "$before" ] || [ -e "$copied" ]; }
_prog_poll 120 _click_or_copy || fail "A's click after the link cleared did not reach B within 120 s ($(arrived) bytes of the copy on B)"
seen=$(date +%s%3N)
[ "$(grep -c '^button' "$PROG_WORK/b-text.log")" -gt "$before" ] || fail "A's click after the link cleared reached B only after the copy ended"
secs() { awk -v ms="$1" 'BEGIN { printf "%.1f", ms / 1000 }'; }
echo "A's click reached B within $(secs $((seen - clicked))) s of the click, $(secs $((seen - cleared))) s after the link cleared"
e2e_step "A's click reached B while the copy was running"

_whole() { [ -e "$copied" ]; }
_prog_poll 150 _whole || fail "the copy did not arrive within 150 s of the link clearing ($(arrived) bytes on B)"
[ "$(sha256sum < "$copied")" = "$(sha256sum < "$src/big.bin")" ] || fail "the copy differs from A's file"
echo "the copy arrived $((($(stat -c %Y "$copied") * 1000 - cleared) / 1000)) s after the link cleared"
e2e_step "the copy arrived identical on B"
echo PASS
