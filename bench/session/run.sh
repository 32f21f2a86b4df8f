#!/usr/bin/env bash
# Session benchmark between two harness peers in two network namespaces joined by a veth pair:
#   - LAN connect to first frame at 1920x1080 (request accepted to first decoded frame), median of 10
#   - data-channel round trip of a small chat message through the partner's echo, median and p99
#     of 1000, beside the ICMP ping round trip between the same namespaces
#   - 16 KiB file-channel messages paced by the channel's buffered amount, beside a TCP copy with nc
# Needs root (ip netns). Usage: bench/session/run.sh [build dir]
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/bench/lib.sh"

p99() { sort -n | awk '{ v[NR] = $1 } END { i = int(NR * 0.99); if (i < 1) i = 1; print v[i] }'; }
ts() { sed -n "s/^$2.* t=\([0-9]*\)$/\1/p" "$work/$1.log"; }

bytes=$((64 * 1024 * 1024))
start_display B '#3366cc'
peer b "$RA_NETNS_B" "$DISPLAY_B" --listen --answer control --echo --expect-file-bytes "$bytes" \
  --timestamps --run-seconds 600
wait_for b '^ready' 10

# --- connect to first frame -------------------------------------------------------------------
peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --timestamps --end close --end-after 0.5 --sessions 10 \
  --quit-after-end --run-seconds 240
wait_for a '^exit' 240
paste <(ts a 'answer ack=4') <(ts a 'first-frame 1920x1080') | awk '{ print $2 - $1 }' > "$work/connect.txt"
[ "$(wc -l < "$work/connect.txt")" -eq 10 ] || fail "expected 10 sessions with a first frame"
echo "connect to first frame 1920x1080 (accepted -> first decoded frame), n=10:"
echo "  median $(median < "$work/connect.txt") ms   (all: $(tr '\n' ' ' < "$work/connect.txt")ms)"

# --- round trip -------------------------------------------------------------------------------
peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --ping 1000 --end close --end-after 120 --run-seconds 150
wait_for a '^rtt ' 120
rtt=$(sed -n 's/^rtt n=\([0-9]*\) median_us=\([0-9]*\) p99_us=\([0-9]*\).*/\2 \3/p' "$work/a.log")
kill "$PID_a"; wait "$PID_a" 2>/dev/null || true
until_idle
ip netns exec "$RA_NETNS_A" ping -c 1000 -i 0.002 "$RA_IP_B" | sed -n 's/.*time=\([0-9.]*\) ms/\1/p' > "$work/ping.txt"
echo "data-channel round trip of a chat message via the partner's echo, n=1000:"
read -r rm rp <<< "$rtt"
awk -v m="$rm" -v p="$rp" 'BEGIN { printf "  median %.3f ms   p99 %.3f ms\n", m / 1000, p / 1000 }'
echo "  baseline ICMP ping between the namespaces, n=$(wc -l < "$work/ping.txt"):" \
  "median $(median < "$work/ping.txt") ms   p99 $(p99 < "$work/ping.txt") ms"

# --- throughput -------------------------------------------------------------------------------
peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --timestamps --send-file-bytes "$bytes" --run-seconds 200
wait_for b '^file-received ' 180
t0=$(ts a 'file-send-start'); t1=$(ts b 'file-received')
kill "$PID_a"; wait "$PID_a" 2>/dev/null || true
echo "file channel, 16 KiB messages paced by the buffered amount, $((bytes / 1048576)) MiB:"
awk -v b="$bytes" -v ms=$((t1 - t0)) 'BEGIN { printf "  %.1f MiB/s (%d ms)\n", b / 1048576 / (ms / 1000), ms }'
port=$((20000 + RANDOM % 20000))
ip netns exec "$RA_NETNS_B" nc -l "$RA_IP_B" "$port" > /dev/null &
ncpid=$!
sleep 0.5
n0=$(date +%s%N)
head -c "$bytes" /dev/zero | ip netns exec "$RA_NETNS_A" nc -N "$RA_IP_B" "$port"
wait "$ncpid"
n1=$(date +%s%N)
awk -v b="$bytes" -v ns=$((n1 - n0)) 'BEGIN { printf "  baseline TCP copy with nc: %.1f MiB/s (%d ms)\n", b / 1048576 / (ns / 1e9), ns / 1e6 }'
