#!/usr/bin/env bash
# A paste over shaped links between two harness peers (two hosts joined through a middle
# namespace with wirefilter for delay, tbf for rate), beside what the link allows, in one run:
#  - 20 MB at 400 ms round trip and 4 Mbit/s: seconds from paste to the copy on disk, against
#    the seconds the link's rate needs for the bytes (the bound: 1.5 times that);
#  - at 2 Mbit/s: the round trip of a small data-channel message (what a click waits for) while
#    nothing else is sent, and while a paste runs (the bound: 1.5 times the first); the messages
#    go one at a time, a quarter second apart, so they meet the paste at any point of its flow;
#  - the sender's queue peak in each paste, and the packets the rate limit dropped;
#  - at 400 ms round trip and the hosts' own rate, the copy undisturbed and with the link cut for
#    3 s 8 s into the paste (the session lives on): the second's time less the cut against the
#    first's (the bound: 1.5 times it), both copies checked, the sender's queue peaks.
# Needs root. Usage: bench/filetransfer/slowlink.sh [build dir] [MB] [far|click|outage|both|all]
# (both: far and click; all, the default: the three)
root=$(cd "$(dirname "$0")/../.." && pwd)
mb=${2:-20}
parts=${3:-all}
case $parts in both) parts="far click" ;; all) parts="far click outage" ;; esac
part() { [[ " $parts " == *" $1 "* ]]; }
bytes=$((mb * 1000 * 1000))
. "$root/bench/lib.sh"
work=$state
. "$root/tests/harness/shaped-link.sh"

peak() { sed -n 's/.*File queue peak: \([0-9]*\) bytes, bound \([0-9]*\) bytes.*/\1 (bound \2)/p' "$work/a.err" | tail -n 1; }
# The lowest pace the sender went to below a queue it saw, in bytes/s ("-" when it saw none).
lowest_pace() { sed -n 's/.*File pace: \([0-9]*\) bytes\/s.*/\1/p' "$work/a.err" | sort -n | head -n 1 | grep . || echo -; }
drops() { tc -s -n "$RA_NETNS_SA" qdisc show dev "s${_shaped_h}a" | sed -n 's/.*dropped \([0-9]*\).*/\1/p' | head -n 1; }
rtt() { sed -n "s/^rtt n=$pings median_us=\([0-9]*\) p99_us=\([0-9]*\).*/\\$1/p" "$work/a.log"; }
pings=40
ts() { grep -- "$2" "$work/$1.log" | sed -n "1s/.* t=\([0-9]*\)$/\1/p"; }

head -c "$bytes" /dev/urandom > "$state/file.bin"
start_display B '#3366cc'
shaped_link bench

# --- 400 ms round trip, 4 Mbit/s ----------------------------------------------------------------
if part far; then
shaped_delay 200; shaped_rate 4000
mkdir -p "$state/paste1"
peer b "$RA_NETNS_SB" "$DISPLAY_B" --listen --answer control --paste-into "$state/paste1" --timestamps --run-seconds 600
wait_for b '^ready' 10
peer a "$RA_NETNS_SA" "" --connect-ip "$RA_IP_SB" --copy "$state/file.bin" --copy-after 3 --timestamps --run-seconds 600
wait_for b "^paste-complete bytes=$bytes " 500
ms=$(( $(ts b '^paste-complete') - $(ts b '^paste folder=') ))
cmp -s "$state/file.bin" "$state/paste1/file.bin" || fail "the pasted file differs"
wait_for a.err 'File queue peak:' 20
far_peak=$(peak)
far_drops=$(drops)
far_pace=$(lowest_pace)
kill "$PID_a" "$PID_b"; wait "$PID_a" "$PID_b" 2>/dev/null || true
link_ms=$((bytes * 8 / 4000))
fi

# --- 2 Mbit/s: a small message's round trip, alone and during a paste ---------------------------
if part click; then
shaped_delay 0; shaped_rate 2000
mkdir -p "$state/paste2"
peer b "$RA_NETNS_SB" "$DISPLAY_B" --listen --answer control --echo --run-seconds 300
wait_for b '^ready' 10
peer a "$RA_NETNS_SA" "" --connect-ip "$RA_IP_SB" --ping $pings --ping-gap 250 --send-after 2 --run-seconds 300
wait_for a "^rtt n=$pings" 120
alone=$(rtt 1) alone99=$(rtt 2)
kill "$PID_a" "$PID_b"; wait "$PID_a" "$PID_b" 2>/dev/null || true
peer b "$RA_NETNS_SB" "$DISPLAY_B" --listen --answer control --echo --paste-into "$state/paste2" --timestamps --run-seconds 300
wait_for b '^ready' 10
peer a "$RA_NETNS_SA" "" --connect-ip "$RA_IP_SB" --copy "$state/file.bin" --copy-after 3 --ping $pings --ping-gap 250 --send-after 8 --run-seconds 300
wait_for a "^rtt n=$pings" 200
busy=$(rtt 1) busy99=$(rtt 2)
grep -q '^paste-complete' "$work/b.log" && echo "  (the paste ended before the last round trip: use more MB)"
wait_for b "^paste-complete bytes=$bytes" 300
wait_for a.err 'File queue peak:' 20
slow_peak=$(peak)
slow_drops=$(drops)
slow_pace=$(lowest_pace)
slow_ms=$(( $(ts b '^paste-complete') - $(ts b '^paste folder=') ))
kill "$PID_a" "$PID_b"; wait "$PID_a" "$PID_b" 2>/dev/null || true
fi

# --- 400 ms round trip, the hosts' own rate: undisturbed and cut for 3 s -------------------------
# far_copy NAME [CUT_AT]: one paste of the file; with CUT_AT the link drops every packet for 3 s
# from that many seconds after the paste request. Sets copy_ms and copy_peak.
far_copy() {
  local paste=$state/paste-$1
  mkdir -p "$paste"
  peer b "$RA_NETNS_SB" "$DISPLAY_B" --listen --answer control --paste-into "$paste" --timestamps --run-seconds 900
  wait_for b '^ready' 10
  peer a "$RA_NETNS_SA" "" --connect-ip "$RA_IP_SB" --copy "$state/file.bin" --copy-after 3 --timestamps --run-seconds 900
  wait_for b '^paste folder=' 60
  # What is on B's disk, each second: the rate before the cut and after it.
  while :; do echo "$(date +%s%3N) $(du -sb "$paste" | cut -f1)"; sleep 1; done > "$state/$1-sizes" &
  local sampler=$!
  if [ -n "${2:-}" ]; then
    sleep "$2"; shaped_drop on; sleep 3; shaped_drop off
  fi
  wait_for b "^paste-complete bytes=$bytes " 800
  kill "$sampler"; wait "$sampler" 2>/dev/null || true
  copy_ms=$(( $(ts b '^paste-complete') - $(ts b '^paste folder=') ))
  cmp -s "$state/file.bin" "$paste/file.bin" || fail "$1: the pasted file differs"
  wait_for a.err 'File queue peak:' 20
  copy_peak=$(peak)
  cp "$work/a.err" "$state/$1-a.err"
  kill "$PID_a" "$PID_b"; wait "$PID_a" "$PID_b" 2>/dev/null || true
  rm -rf "$paste"
}
if part outage; then
shaped_delay 200; shaped_rate 0
far_copy calm; calm_ms=$copy_ms calm_peak=$copy_peak
far_copy cut 8; cut_ms=$copy_ms cut_peak=$copy_peak
# rate_between FROM TO: kB/s written on B between FROM and TO seconds after the cut paste's request.
rate_between() {
  awk -v t0="$(ts b '^paste folder=')" -v from="$1" -v to="$2" '
    { t = ($1 - t0) / 1000 }
    t <= from { a = $2; ta = t } t <= to { b = $2; tb = t }
    END { if (tb > ta) printf "%.0f", (b - a) / (tb - ta) / 1000; else print "-" }' "$state/cut-sizes"
}
cut_before=$(rate_between 3 8) cut_after=$(rate_between 11 21) cut_late=$(rate_between 21 41)
keep=${BENCH_LOGS:-$RA_BUILD_DIR/bench-logs/filetransfer-outage}
rm -rf "$keep"; mkdir -p "$keep"; cp "$state"/calm-a.err "$state"/cut-a.err "$keep"/
fi

echo "$mb MB pasted over shaped links:"
if part far; then
printf '  %-58s %8s ms   link rate alone: %s ms (ratio %s, bound 1.5)\n' "400 ms round trip, 4 Mbit/s: paste to copy on disk" \
  "$ms" "$link_ms" "$(awk -v a="$ms" -v b="$link_ms" 'BEGIN { printf "%.2f", a / b }')"
printf '  %-58s %s bytes, %s packets dropped by the rate limit\n' "sender's queue peak at 400 ms round trip" "$far_peak" "$far_drops"
printf '  %-58s %s bytes/s (link: %s)\n' "sender's lowest pace at 400 ms round trip" "$far_pace" $((4000 * 1000 / 8))
fi
if part click; then
printf '  %-58s %8s us   (p99 %s us)\n' "2 Mbit/s: small message round trip, nothing else sent" "$alone" "$alone99"
printf '  %-58s %8s us   (p99 %s us; ratio %s, bound 1.5)\n' "2 Mbit/s: small message round trip during the paste" "$busy" \
  "$busy99" "$(awk -v a="$busy" -v b="$alone" 'BEGIN { printf "%.2f", a / b }')"
printf '  %-58s %8s ms   link rate alone: %s ms\n' "2 Mbit/s: paste to copy on disk" "$slow_ms" $((bytes * 8 / 2000))
printf '  %-58s %s bytes, %s packets dropped by the rate limit\n' "sender's queue peak at 2 Mbit/s" "$slow_peak" "$slow_drops"
printf '  %-58s %s bytes/s (link: %s)\n' "sender's lowest pace at 2 Mbit/s" "$slow_pace" $((2000 * 1000 / 8))
fi
if part outage; then
printf '  %-58s %8s ms   queue peak %s bytes\n' "400 ms round trip, own rate: paste to copy on disk" "$calm_ms" "$calm_peak"
printf '  %-58s %8s ms   queue peak %s bytes\n' "the same, the link cut for 3 s 8 s in" "$cut_ms" "$cut_peak"
printf '  %-58s %s kB/s before, %s and %s after (undisturbed: %s on average)\n' "  written on B 3-8 s in, 11-21 s in, 21-41 s in" \
  "$cut_before" "$cut_after" "$cut_late" $((bytes / calm_ms))
printf '  %-58s %8s      (bound 1.5; both copies identical)\n' "ratio (cut paste - 3 s) / undisturbed" \
  "$(awk -v a="$cut_ms" -v b="$calm_ms" 'BEGIN { printf "%.2f", (a - 3000) / b }')"
echo "  the sender's logs in $keep"
fi
