#!/usr/bin/env bash
# A paste over real links beside one plain TCP connection (cubic) over the same link in the same
# run. Two hosts meet through a middle namespace (shaped-link.sh: wirefilter for delay, jitter and
# cuts, tbf on the hosts for the 20 Mbit/s rate, so the link and not the stack is the limit). Each
# row copies the same file twice over its link, with two harness peers (B pastes what A copied)
# and over one TCP connection whose congestion control is cubic (LINKS_TCP_CC; the namespaces'
# own default may be another), and checks both copies' sha256. Rows, at 40 and 400 ms round trip:
#   clean     nothing more
#   loss1/3/10  that per cent of the packets dropped at random each way (nftables in the middle)
#   jitter    ±15 ms / ±100 ms on each way's delay, packets free to overtake each other
#   cuts      the link cut for 1 s every 5 s, for a minute from the copy's start
#   outage    the link cut for 3 s, 3 s into the copy
#   droptail  8 Mbit/s through a 100 kB drop-tail queue in the middle (a home router's)
# Throughout, A sends a small data-channel message (what a click waits for) every 250 ms and B
# echoes it: the round trip while nothing else is sent, during the paste, and how soon after the
# row's condition ends (the copy done or given up, the last cut over) it is back to normal: the
# first moment from which every message comes back within twice the quiet median (at least 50 ms
# over it). Per row: both copy times, their ratio, and the bounds (printed, not asserted):
#   copy time ≤ 2× TCP's (≤ 3× at 10 % loss); outage: (time - 3 s) / the clean row's ≤ 1.5;
#   droptail: the queue's drops ≤ 2× TCP's, the click's p90 during the paste ≤ 2× the quiet one;
#   every row: the click back to normal within 2 s of the condition's end.
# A copy that has not arrived after COPY_TIMEOUT seconds (default 150) is given up and reported
# with the bytes it had brought; the ratio is then "<R" (only TCP's did not arrive: ours over the
# timeout) or "~R" (neither did: TCP's bytes over ours).
# Needs root. Usage: bench/filetransfer/links.sh [build dir] [ROW...]
# ROW is a pattern such as 400-jitter, '40-*' or '*-loss*' (default: every row; LINKS_ROWS works
# too). LINKS_MB sets the file's size (default 20). An outage row brings its clean row along.
# The sender's and the receiver's logs of each row: <build dir>/bench-logs/filetransfer-links/ROW.
root=$(cd "$(dirname "$0")/../.." && pwd)
mb=${LINKS_MB:-20}
timeout_s=${COPY_TIMEOUT:-150}
bytes=$((mb * 1000 * 1000))
build_arg=${1:-$root/build}
shift || true
patterns=("$@")
[ ${#patterns[@]} -gt 0 ] || read -r -a patterns <<< "${LINKS_ROWS:-*}"
. "$root/bench/lib.sh" "$build_arg"
work=$state
. "$root/tests/harness/shaped-link.sh"

all_rows=()
for r in 40 400; do
  for c in clean loss1 loss3 loss10 jitter cuts outage droptail; do all_rows+=("$r-$c"); done
done
rows=()
for row in "${all_rows[@]}"; do
  for p in "${patterns[@]}"; do
    # shellcheck disable=SC2053
    if [[ $row == $p ]]; then rows+=("$row"); break; fi
  done
done
[ ${#rows[@]} -gt 0 ] || fail "no row matches '${patterns[*]}' (rows: ${all_rows[*]})"
for row in "${rows[@]}"; do
  if [[ $row == *-outage ]] && [[ " ${rows[*]} " != *" ${row%-*}-clean "* ]]; then
    rows=("${row%-*}-clean" "${rows[@]}")
  fi
done
# Clean rows first: the outage rows compare with them.
mapfile -t rows < <(printf '%s\n' "${rows[@]}" | awk '{ split($0, p, "-"); print (p[2] == "clean" ? 0 : 1), p[1] + 0, NR, $0 }' |
  sort -k1,1n -k2,2n -k3,3n | awk '{ print $4 }')

now_ms() { date +%s%3N; }
ms_to_s() { awk -v m="$1" 'BEGIN { printf "%.1f", m / 1000 }'; }
keep_root=${BENCH_LOGS:-$RA_BUILD_DIR/bench-logs/filetransfer-links}
mkdir -p "$keep_root"

head -c "$bytes" /dev/urandom > "$state/file.bin"
sum_src=$(sha256sum < "$state/file.bin" | cut -d' ' -f1)
echo "a small file B offers, so that it can paste on command" > "$state/dummy.txt"
start_display B '#3366cc'
shaped_link links
mid=$RA_NETNS_SM
# The reference: one TCP connection with cubic (LINKS_TCP_CC), whatever the namespace's default.
tcp_cc=${LINKS_TCP_CC:-cubic}
tcp_send() {
  ip netns exec "$RA_NETNS_SA" timeout "$timeout_s" python3 -c '
import socket, sys
s = socket.socket()
s.setsockopt(socket.IPPROTO_TCP, socket.TCP_CONGESTION, sys.argv[4].encode())
s.connect((sys.argv[1], int(sys.argv[2])))
with open(sys.argv[3], "rb") as f:
    s.sendfile(f)
s.shutdown(socket.SHUT_WR)
s.recv(1)
' "$@" 2> /dev/null
}

# --- the link's conditions ---------------------------------------------------------------------
loss_on() {
  # Once per way, where the packet enters the middle: each way loses N per cent.
  nft -f - <<EOF || fail "nftables cannot drop at random in the middle"
table bridge linkloss {
  chain forward {
    type filter hook forward priority 0; policy accept;
    iifname "m${_shaped_h}a" ether type ip numgen random mod 100 < $1 drop
    iifname "m${_shaped_h}b" ether type ip numgen random mod 100 < $1 drop
  }
}
EOF
}
loss_off() { ip netns exec "$mid" nft delete table bridge linkloss 2>/dev/null || true; }
nft() { ip netns exec "$mid" nft "$@"; }
droptail_dev=m${_shaped_h}b
droptail_on() {
  tc -n "$mid" qdisc replace dev "$droptail_dev" root tbf rate 8mbit burst 16kb limit 100kb ||
    fail "the middle cannot queue at 8 Mbit/s"
}
droptail_off() { tc -n "$mid" qdisc del dev "$droptail_dev" root 2>/dev/null || true; }
# The packets the drop-tail queue dropped so far.
droptail_drops() { tc -s -n "$mid" qdisc show dev "$droptail_dev" | sed -n 's/.*dropped \([0-9]*\).*/\1/p' | head -n 1; }

# base RTT: the link of a row before its condition, and after it.
base() {
  loss_off; droptail_off
  _shaped_set "fifo 1"
  shaped_delay $(($1 / 2))
  shaped_drop off
  shaped_rate 20000
}
# condition_on ROW: the steady part of the row's condition (cuts and outages run by schedule).
condition_on() {
  local rtt=${1%-*} cond=${1#*-}
  case $cond in
    loss*) loss_on "${cond#loss}" ;;
    jitter)
      # Each way passes both filters: each adds half its delay and half its spread.
      local spread=15; [ "$rtt" = 400 ] && spread=100
      _shaped_set "fifo 0"
      _shaped_set "delay $((rtt / 4))+$((spread / 2))"
      ;;
    droptail) droptail_on ;;
  esac
}
# schedule_start ROW: for cuts and outages, cuts in the background from now; the moment the last
# one ended goes to $state/cleared.
schedule=
schedule_start() {
  local first up down n
  case ${1#*-} in
    # The first cut 2 s in, so that a copy of a few seconds meets one too.
    cuts) first=2 up=4 down=1 n=12 ;;
    outage) first=3 up=0 down=3 n=1 ;;
    *) schedule=; return ;;
  esac
  rm -f "$state/cleared"
  (
    sleep "$first"
    for i in $(seq "$n"); do
      [ "$i" = 1 ] || sleep "$up"
      shaped_drop on; sleep "$down"; shaped_drop off
    done
    now_ms > "$state/cleared"
  ) &
  schedule=$!
  pids+=("$schedule")
}
# schedule_stop: the schedule ends (when the copy ended first) and the link is whole again; sets
# cleared to the moment the condition ended (empty without a schedule).
schedule_stop() {
  cleared=
  [ -n "$schedule" ] || return 0
  if kill "$schedule" 2>/dev/null; then
    wait "$schedule" 2>/dev/null || true
    shaped_drop off
    now_ms > "$state/cleared"
  else
    wait "$schedule" 2>/dev/null || true
  fi
  schedule=
  cleared=$(cat "$state/cleared")
}

# --- one TCP copy of the file --------------------------------------------------------------------
# tcp_copy ROW: sets tcp_ms (empty when it did not arrive), tcp_ok, tcp_drops.
tcp_copy() {
  local port=$((20000 + RANDOM % 20000)) out=$state/tcp.bin d0
  rm -f "$out"
  ip netns exec "$RA_NETNS_SB" timeout $((timeout_s + 10)) nc -l "$RA_IP_SB" "$port" > "$out" &
  local listener=$!
  pids+=("$listener")
  sleep 0.5
  condition_on "$1"
  d0=$(droptail_drops)
  local t0; t0=$(now_ms)
  schedule_start "$1"
  tcp_send "$RA_IP_SB" "$port" "$state/file.bin" "$tcp_cc" || true
  wait "$listener" 2>/dev/null || true
  schedule_stop
  tcp_drops=$(( $(droptail_drops || echo 0) - ${d0:-0} ))
  tcp_ms= tcp_ok=-
  tcp_got=$(stat -c %s "$out" 2>/dev/null || echo 0)
  if [ "$tcp_got" -eq "$bytes" ]; then
    tcp_ms=$(( $(stat -c %.3Y "$out" | tr -d .) - t0 ))
    [ "$(sha256sum < "$out" | cut -d' ' -f1)" = "$sum_src" ] && tcp_ok=identical || tcp_ok=DIFFERS
  fi
  rm -f "$out"
}

# --- our copy, with the clicks' messages all along ------------------------------------------------
# ours_copy ROW: sets ours_ms (empty when it did not arrive), ours_ok, ours_drops, and the click
# figures q50 q90 b50 b90 lost recover.
ours_copy() {
  local row=$1 rtt=${1%-*} paste=$state/paste keep=$keep_root/$1
  rm -rf "$paste"; mkdir -p "$paste"
  peer_stdin=$state/b.cmd; rm -f "$peer_stdin"; mkfifo "$peer_stdin"; exec 8<> "$peer_stdin"
  peer b "$RA_NETNS_SB" "$DISPLAY_B" --listen --answer control --echo --copy "$state/dummy.txt" --commands \
    --timestamps --run-seconds $((timeout_s + 300))
  wait_for b '^ready' 10
  peer_stdin=$state/a.cmd; rm -f "$peer_stdin"; mkfifo "$peer_stdin"; exec 7<> "$peer_stdin"
  peer a "$RA_NETNS_SA" "" --connect-ip "$RA_IP_SB" --copy "$state/file.bin" --commands --timestamps \
    --run-seconds $((timeout_s + 300))
  peer_stdin=
  echo connect >&7
  wait_for a '^session-start' 60
  wait_for b '^files-announced' 60
  # A message every 250 ms, whether or not the last came back.
  ( i=0; while :; do echo "chat p$i" >&7; i=$((i + 1)); sleep 0.25; done ) &
  local pinger=$!
  pids+=("$pinger")
  wait_for a '^message .*"data":"p[0-9]*"' 60
  local q0 q1 p0 t_end d0
  q0=$(($(now_ms) + 500))
  sleep 5.5
  q1=$(now_ms)
  condition_on "$row"
  d0=$(droptail_drops)
  echo "paste $paste" >&8
  wait_for b '^command paste' 10
  p0=$(grep '^command paste' "$work/b.log" | sed -n '1s/.* t=\([0-9]*\)$/\1/p')
  schedule_start "$row"
  ours_ms= ours_ok=-
  local deadline=$((p0 + timeout_s * 1000))
  while [ "$(now_ms)" -lt "$deadline" ]; do
    if [ -f "$paste/file.bin" ] && [ "$(stat -c %s "$paste/file.bin")" -eq "$bytes" ]; then
      ours_ms=$(( $(stat -c %.3Y "$paste/file.bin" | tr -d .) - p0 ))
      break
    fi
    sleep 0.1
  done
  t_end=$(now_ms)
  ours_got=$bytes
  [ -n "$ours_ms" ] || ours_got=$(find "$paste" -maxdepth 1 -type f -name '.partial-*' -printf '%s\n' | awk '{ n += $1 } END { print n + 0 }')
  schedule_stop
  ours_drops=$(( $(droptail_drops || echo 0) - ${d0:-0} ))
  base "$rtt"
  [ -n "$cleared" ] || cleared=$(now_ms)
  # What a click meets for 8 s after the condition ended; the last messages' echoes come back.
  local until=$((cleared + 8000))
  while [ "$(now_ms)" -lt "$until" ]; do sleep 0.2; done
  kill "$pinger"; wait "$pinger" 2>/dev/null || true
  sleep 3
  if [ -n "$ours_ms" ]; then
    [ "$(sha256sum < "$paste/file.bin" | cut -d' ' -f1)" = "$sum_src" ] && ours_ok=identical || ours_ok=DIFFERS
  fi
  # N sent echoed (ms since the epoch; echoed empty when it never came back).
  paste -d' ' <(sed -n 's/^command chat t=\([0-9]*\)$/\1/p' "$work/a.log" | awk '{ print NR - 1, $1 }') \
    <(sed -n 's/^message .*"data":"p\([0-9]*\)".* t=\([0-9]*\)$/\1 \2/p' "$work/a.log" | sort -n -k1,1 |
      awk 'BEGIN { n = 0 } { while (n < $1) { print ""; n++ } print $2; n++ }') > "$state/pings"
  read -r q50 q90 b50 b90 lost recover <<< "$(awk -v q0="$q0" -v q1="$q1" -v p0="$p0" -v pe="$t_end" \
      -v c="$cleared" -v w=8000 '
    function pct(a, n, p,   i, j, t) {
      for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
      return n ? a[int((n - 1) * p + 0.5) + 1] : -1
    }
    NF >= 2 {
      s = $2; r = (NF >= 3) ? $3 - $2 : 1e9
      if (s >= q0 && s < q1) { nq++; qa[nq] = r; qb[nq] = r }
      if (s >= p0 && s < (pe < c ? pe : c)) { nb++; ba[nb] = r; bb[nb] = r; if (NF < 3) nl++ }
      if (s >= c && s <= c + w) { na++; as[na] = s; ar[na] = r }
    }
    END {
      q50 = pct(qa, nq, 0.5); q90 = pct(qb, nq, 0.9)
      b50 = pct(ba, nb, 0.5); b90 = pct(bb, nb, 0.9)
      thr = 2 * q50; if (thr < q50 + 50) thr = q50 + 50
      # The first message from which every later one came back in time.
      from = -1
      for (i = na; i >= 1 && ar[i] <= thr; i--) from = i
      rec = (from < 0) ? "never" : (from == 1) ? "0.00 s" : sprintf("%.2f s", (as[from] - c) / 1000)
      printf "%d %d %d %d %d %s\n", q50, q90, b50, b90, nl, rec
    }' "$state/pings")"
  echo quit >&7; echo quit >&8
  kill "$PID_a" "$PID_b" 2>/dev/null || true; wait "$PID_a" "$PID_b" 2>/dev/null || true
  exec 7>&- 8>&-
  rm -rf "$keep"; mkdir -p "$keep"
  cp "$work/a.log" "$work/a.err" "$work/b.log" "$work/b.err" "$state/pings" "$keep"/ 2>/dev/null || true
  rm -rf "$paste"
}

declare -A fig
for row in "${rows[@]}"; do
  echo "row $row..." >&2
  rtt=${row%-*}
  base "$rtt"
  tcp_copy "$row"
  base "$rtt"
  ours_copy "$row"
  fig[$row]="${ours_ms:--}|${tcp_ms:--}|$ours_ok|$tcp_ok|$ours_drops|$tcp_drops|$q50|$q90|$b50|$b90|$lost|$recover|$ours_got|$tcp_got"
done

# --- figures -------------------------------------------------------------------------------------
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a ~ /^[0-9.]+$/ && b ~ /^[0-9.]+$/ && b > 0) printf "%.2f", a / b; else print "-" }'; }
# copy_ratio OURS TCP OURS_GOT TCP_GOT: ours over TCP's; where only TCP's did not arrive, below
# ours over the timeout; where neither did, about TCP's bytes over ours when they were given up.
copy_ratio() {
  awk -v a="$1" -v b="$2" -v ag="$3" -v bg="$4" -v t=$((timeout_s * 1000)) 'BEGIN {
    if (a != "-" && b != "-" && b > 0) printf "%.2f", a / b
    else if (a != "-") printf "<%.2f", a / t
    else if (b == "-" && ag > 0) printf "~%.2f", bg / ag
    else print "-" }'
}
# A message that never came back.
rt() { [ "$1" -ge 1000000000 ] && echo never || echo "$1"; }
within() {
  awk -v v="$1" -v b="$2" 'BEGIN { if (v == "-" || v == "never") print "OVER"; else { sub(/^[<~]/, "", v); print (v + 0 <= b + 0 ? "within" : "OVER") } }'
}
# shown MS GOT: the copy's time, or what had arrived when it was given up.
shown() {
  if [ "$1" = - ]; then
    awk -v t="$timeout_s" -v g="$2" 'BEGIN { printf "not arrived after %d s (%.1f MB)", t, g / 1e6 }'
  else
    echo "$(ms_to_s "$1") s"
  fi
}
label() {
  local rtt=${1%-*} cond=${1#*-}
  case $cond in
    clean) echo "$rtt ms, clean" ;;
    loss*) echo "$rtt ms, ${cond#loss} % random loss each way" ;;
    jitter) echo "$rtt ms, jitter ±$([ "$rtt" = 400 ] && echo 100 || echo 15) ms, reordering" ;;
    cuts) echo "$rtt ms, 1 s cuts every 5 s for a minute" ;;
    outage) echo "$rtt ms, a 3 s outage 3 s in" ;;
    droptail) echo "$rtt ms, 8 Mbit/s, 100 kB drop-tail queue" ;;
  esac
}
echo "$mb MB pasted over shaped links (20 Mbit/s each way), beside one TCP ($tcp_cc) copy over the same link:"
printf '  %-44s %34s %34s %7s %s\n' "link" "ours" "TCP" "ratio" "bound"
for row in "${rows[@]}"; do
  IFS='|' read -r o t ook tok od td q50 q90 b50 b90 lost rec ogot tgot <<< "${fig[$row]}"
  r=$(copy_ratio "$o" "$t" "$ogot" "$tgot")
  bound=2; [[ $row == *-loss10 ]] && bound=3
  verdict="≤ $bound: $(within "$r" "$bound")"
  if [[ $row == *-outage ]]; then
    IFS='|' read -r clean_o clean_t _ <<< "${fig[${row%-*}-clean]:-}"
    out_r=$(awk -v a="$o" -v b="${clean_o:--}" 'BEGIN { if (a != "-" && b != "-" && b > 0) printf "%.2f", (a - 3000) / b; else print "-" }')
    verdict="$verdict; (time - 3 s) / clean $out_r, ≤ 1.5: $(within "$out_r" 1.5)"
  fi
  printf '  %-44s %34s %34s %7s %s\n' "$(label "$row")" "$(shown "$o" "$ogot")" "$(shown "$t" "$tgot")" "$r" "$verdict"
  [ "$ook" = identical ] || [ "$o" = - ] || echo "      our copy DIFFERS from the file"
  [ "$tok" = identical ] || [ "$t" = - ] || echo "      the TCP copy DIFFERS from the file"
  printf '      %-40s quiet %s/%s ms, during the paste %s/%s ms (%s never back); back to normal %s after the link cleared (≤ 2: %s)\n' \
    "click round trip p50/p90:" "$q50" "$q90" "$(rt "$b50")" "$(rt "$b90")" "$lost" "$rec" "$(within "$rec" 2)"
  if [[ $row == *-droptail ]]; then
    printf '      %-40s ours %s, TCP %s (ratio %s, ≤ 2: %s); click p90 during the paste / quiet %s (≤ 2: %s)\n' \
      "packets the queue dropped:" "$od" "$td" "$(ratio "$od" "$td")" "$(within "$(ratio "$od" "$td")" 2)" \
      "$(ratio "$(rt "$b90")" "$q90")" "$(within "$(ratio "$(rt "$b90")" "$q90")" 2)"
  fi
done
echo "  the peers' logs in $keep_root"
