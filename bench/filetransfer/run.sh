#!/usr/bin/env bash
# File transfer between two harness peers in two network namespaces joined by a veth pair, in one
# run: a file copied on the controller and pasted on the controlled side over the real file
# channel (paste request to the last byte written), the raw file channel (16 KiB messages paced
# by the buffered amount, no files) and a TCP copy with nc, each the median of 3.
# Needs root (ip netns). Usage: bench/filetransfer/run.sh [build dir] [MB]
root=$(cd "$(dirname "$0")/../.." && pwd)
bytes=$((${2:-200} * 1000 * 1000))
. "$root/bench/lib.sh"

mibs() { awk -v b="$bytes" -v ms="$1" 'BEGIN { printf "%.1f", b / 1048576 / (ms / 1000) }'; }
# nth_ts NAME PATTERN N: the timestamp of the N-th line of NAME.log matching PATTERN.
nth_ts() { grep -- "$2" "$work/$1.log" | sed -n "$3s/.* t=\([0-9]*\)$/\1/p"; }
report() {
  local label=$1; shift
  printf '  %-62s %6s  [%s]\n' "$label" "$(printf '%s\n' "$@" | median)" "$*"
}

head -c "$bytes" /dev/urandom > "$state/file.bin"
mkdir -p "$state/paste"
start_display B '#3366cc'

# --- the real file channel: copy on A, paste on B -------------------------------------------
real=()
peer b "$RA_NETNS_B" "$DISPLAY_B" --listen --answer control --paste-into "$state/paste" --timestamps --run-seconds 900
wait_for b '^ready' 10
for i in 1 2 3; do
  peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --copy "$state/file.bin" --chat go --run-seconds 300
  wait_count b "^paste-complete bytes=$bytes " "$i" 280
  ms=$(( $(nth_ts b '^paste-complete' "$i") - $(nth_ts b '^paste folder=' "$i") ))
  cmp -s "$state/file.bin" "$state/paste/file.bin" || fail "run $i: the pasted file differs"
  real+=("$(mibs "$ms")")
  kill "$PID_a"; wait "$PID_a" 2>/dev/null || true
  until_idle
  rm -f "$state/paste/file.bin"
done
kill "$PID_b"; wait "$PID_b" 2>/dev/null || true

# --- the raw file channel ---------------------------------------------------------------------
raw=()
for i in 1 2 3; do
  peer b "$RA_NETNS_B" "$DISPLAY_B" --listen --answer control --expect-file-bytes "$bytes" --timestamps --run-seconds 300
  wait_for b '^ready' 10
  peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --send-file-bytes "$bytes" --timestamps --run-seconds 300
  wait_for b '^file-received ' 280
  raw+=("$(mibs $(( $(nth_ts b '^file-received' 1) - $(nth_ts a '^file-send-start' 1) )))")
  kill "$PID_a" "$PID_b"; wait "$PID_a" "$PID_b" 2>/dev/null || true
done

# --- TCP --------------------------------------------------------------------------------------
tcp=()
for i in 1 2 3; do
  port=$((20000 + RANDOM % 20000))
  ip netns exec "$RA_NETNS_B" nc -l "$RA_IP_B" "$port" > /dev/null &
  ncpid=$!
  sleep 0.5
  n0=$(date +%s%N)
  ip netns exec "$RA_NETNS_A" nc -N "$RA_IP_B" "$port" < "$state/file.bin"
  wait "$ncpid"
  n1=$(date +%s%N)
  tcp+=("$(mibs $(( (n1 - n0) / 1000000 )))")
done

echo "$((bytes / 1000000)) MB between two network namespaces, MiB/s, median of 3 [runs]:"
report "file transfer over the file channel (paste to last byte written)" "${real[@]}"
report "raw file channel, 16 KiB messages paced by the buffered amount" "${raw[@]}"
report "TCP copy with nc" "${tcp[@]}"
