#!/usr/bin/env bash
# Pastes over slow and far links between two harness peers (two hosts joined through a middle
# namespace that delays or drops every packet, tbf for the rate): five files, the big ones each
# followed by a small one, then an empty file and an empty folder, arrive identical at 400 ms
# round trip, at 150 kB/s and at 20 kB/s, and the sender's queue never passes its bound. A link
# stopped for a second in the middle of a paste does not lose the copy.
. "$(dirname "$0")/lib.sh"
. "$RA_SOURCE_DIR/tests/harness/shaped-link.sh"

five=$work/src-a/five
mkdir -p "$five/7-folder"
head -c 1200000 /dev/urandom > "$five/1-big.bin"
head -c 60000 /dev/urandom > "$five/2-small.bin"
head -c 900000 /dev/urandom > "$five/3-big.bin"
head -c 30000 /dev/urandom > "$five/4-small.bin"
head -c 300000 /dev/urandom > "$five/5-medium.bin"
: > "$five/6-empty"

shaped_link slow
start_display B '#336699'
run=0

# send_buffer_ok: every UDP socket of A's session takes a send buffer as large as the kernel lets
# a process ask for, up to 256 KiB (it doubles it). Left to the screen's video it is 64 KiB, and
# on a link whose rate is the host's own the bursts it then refuses cost a far paste tens of
# seconds.
send_buffer_ok() {
  local max want sizes size
  max=$(cat /proc/sys/net/core/wmem_max)
  want=$((2 * (max < 262144 ? max : 262144)))
  sizes=$(ip netns exec "$RA_NETNS_SA" ss -u -a -m -n -p |
    awk -v pid="pid=$PID_a," 'index($0, pid) { getline; if (match($0, /tb[0-9]+/)) print substr($0, RSTART + 2, RLENGTH - 2) }')
  [ -n "$sizes" ] || fail "A's session has no UDP socket"
  for size in $sizes; do
    [ "$size" -ge "$want" ] || fail "A's session's UDP socket has a send buffer of $size bytes, not $want"
  done
  echo "A's session's UDP send buffers: $sizes bytes"
}

# paste_over LABEL SECONDS [ACTION]: one session, A copies the folder, B pastes it; ACTION runs
# once some 600 kB are on B's disk, the transfer well under way. Waits for the copy to arrive identical, then checks the
# sender's queue peak against its bound.
paste_over() {
  local label=$1 seconds=$2 action=${3:-}
  run=$((run + 1))
  local paste=$work/paste-$run
  mkdir -p "$paste"
  peer b "$RA_NETNS_SB" "$DISPLAY_B" --listen --answer control --paste-into "$paste" --run-seconds $((seconds + 60))
  wait_for b '^ready' 10
  peer a "$RA_NETNS_SA" "" --connect-ip "$RA_IP_SB" --copy "$five" --copy-after 3 --run-seconds $((seconds + 60))
  wait_for b '^paste folder=' 60
  if [ "$run" -eq 1 ]; then send_buffer_ok; fi
  if [ -n "$action" ]; then
    for _ in $(seq 600); do
      [ "$(du -sb "$paste" | cut -f1)" -gt 600000 ] && break
      sleep 0.1
    done
    eval "$action"
  fi
  until_same "$five" "$paste/five" "$seconds"
  [ "$(count b 'file-result')" -eq 0 ] || fail "$label: a transfer reported a failure"
  grep -q 'did not arrive\|did not reach' "$work/a.log" "$work/b.log" && fail "$label: a file was reported missing"
  wait_for a.err 'File queue peak:' 20
  local peak bound
  read -r peak bound <<< "$(sed -n 's/.*File queue peak: \([0-9]*\) bytes, bound \([0-9]*\) bytes.*/\1 \2/p' "$work/a.err" | tail -n 1)"
  echo "$label: arrived identical; sender's queue peak $peak bytes (bound $bound, at most 1048576)"
  [ "$peak" -le 1048576 ] && [ "$peak" -le "$bound" ] || fail "$label: the queue passed its bound"
  kill "$PID_a" "$PID_b"; wait "$PID_a" "$PID_b" 2>/dev/null || true
}

shaped_delay 200; shaped_rate 4000
paste_over "400 ms round trip, 4 Mbit/s" 90
shaped_delay 0; shaped_rate 1200
paste_over "150 kB/s" 120
# Stopped for a second while the first big file is on its way: the copy goes on after it.
paste_over "150 kB/s, stopped for 1 s" 150 "shaped_drop on; sleep 1; shaped_drop off"
grep -q 'File channel down for now' "$work/a.err" "$work/b.err" &&
  echo "the stop was seen as a lost connection and the transfer held"
shaped_rate 160
paste_over "20 kB/s" 300
