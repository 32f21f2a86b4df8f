#!/usr/bin/env bash
# Where the time of a screen change and of a connection goes, for the harness pair alone: the same
# set-up as run.sh (two namespaces, two Xvfb 1920x1080 displays, LAN by IP) with RA_TRACE on, so both
# peers note each stage on the shared clock. Prints, as p50 over the switches and over the connects,
# the time from one stage to the next:
#   change:  colour switch on B -> capture that saw it -> its conversion done -> encoder in ->
#            encoder out -> decoder in on A -> decoder out -> sink -> the harness's pixel
#   connect: from the connect call to the answer, the caller's set-up (factory, peer connection,
#            tracks), its offer, the callee's set-up and answer, its first candidate, ICE and DTLS
#            connected, the first capture, the encoder's set-up, the first encoded frame, decoded
#            frame and frame in the harness
# TRACE_ENV adds settings for both peers (e.g. RA_WEBRTC_LOG=info for the library's own lines).
# STILL_SECONDS (3) is how long the screen stays still before the switches: run.sh's switches come
# after its 30 s of still-screen CPU.
# LINK_KBIT shapes the link as in run.sh: each side sends at most this rate.
# Needs root. Usage: bench/peers/trace.sh [build dir]
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/bench/lib.sh"
XPIXEL=$RA_BUILD_DIR/bench/peers/xpixel
[ -x "$XPIXEL" ] || fail "build first: $XPIXEL is missing"
. "$root/bench/peers/shape-link.sh"
switches=${SWITCHES:-20}
connects=${CONNECTS:-5}
flips=(cc3333 33cc33 3333cc cccc33)

start_display B "#3366cc"
# The peers' own log lines get the same clock, for a look behind the table.
peer_env=(RA_TRACE=1 "QT_MESSAGE_PATTERN=%{time yyyy-MM-ddTHH:mm:ss.zzz} %{message}" ${TRACE_ENV:-})

# trace FILE SIDE: "T SIDE STAGE DETAIL" lines from a peer's standard error and its event lines.
trace_lines() {
  sed -n 's/^trace \([^ ]*\)\(.*\) t=\([0-9.]*\)$/\3 '"$2"' \1\2/p' "$work/$1.err"
  sed -n 's/^\([a-z-]*\)\( [^t][^=]*\)\{0,1\}.* t=\([0-9.]*\)$/\3 '"$2"' ev-\1/p' "$work/$1.log"
}

# --- screen changes --------------------------------------------------------------------------------
peer b "$RA_NETNS_B" "$DISPLAY_B" --listen --answer control --run-seconds 300
wait_for b '^ready' 10
peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --timestamps --watch-pixel 960,540 --run-seconds 120
wait_for a '^first-frame 1920x1080' 60
sleep "${STILL_SECONDS:-3}"
DISPLAY=$DISPLAY_B "$XPIXEL" flip "$switches" "${flips[@]}" > "$work/flips.txt"
sleep 1
kill "$PID_a"; wait "$PID_a" 2>/dev/null || true
# The harness's event times are whole milliseconds: a pixel goes at the end of its millisecond, so
# it sorts after the sink line it came from (which was missing most switches from the total).
{ trace_lines b B; trace_lines a A; sed -n 's/^flip .* t=\([0-9.]*\)$/\1 B flip/p' "$work/flips.txt";
  sed -n 's/^pixel rgb=.* t=\([0-9]*\)$/\1.999 A pixel/p' "$work/a.log"; } | sort -n > "$work/change.txt"
# From each switch, the first of each stage after the one before it.
awk -v stages="B:capture-start B:capture-end:changed B:encode-in B:encode-out A:decode-in A:decode-out A:sink A:pixel" \
  -f "$root/bench/peers/stages.awk" "$work/change.txt" > "$work/change-table.txt"

# --- connects --------------------------------------------------------------------------------------
until_idle
mv "$work/a.log" "$work/a-change.log"; mv "$work/a.err" "$work/a-change.err"
peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --timestamps --end close --end-after 0.5 --sessions "$connects" \
  --quit-after-end --run-seconds 200
wait_for a '^exit' 200
{ trace_lines b B; trace_lines a A; } | sort -n > "$work/connect.txt"
# From each connect call, when each stage first happened (before the next connect).
awk '
  BEGIN { n = split("A:ev-answer A:caller-setup-end A:local-description B:callee-setup-end B:local-description B:local-candidate A:ice-state:2 A:connection-state:2 B:capture-end B:encoder-init-end B:encode-out A:decode-out A:ev-first-frame", st, " ") }
  function matches(i, side, stage, detail,   want) { split(st[i], want, ":"); return side == want[1] && stage == want[2] && (want[3] == "" || detail == want[3]) }
  $2 == "A" && $3 == "ev-connect" { s++; at = $1; for (i = 1; i <= n; i++) seen[i] = 0; next }
  s { for (i = 1; i <= n; i++) if (!seen[i] && matches(i, $2, $3, $4)) { seen[i] = 1; d[i, ++c[i]] = $1 - at } }
  function p50(i,   m, j, v, x, y, t) { m = c[i]; for (j = 1; j <= m; j++) v[j] = d[i, j]
      for (x = 1; x <= m; x++) for (y = x + 1; y <= m; y++) if (v[y] < v[x]) { t = v[x]; v[x] = v[y]; v[y] = t }
      return m ? v[int((m + 1) / 2)] : -1 }
  END { for (i = 1; i <= n; i++) printf "  connect -> %-24s p50 %7.1f ms (n %d)\n", st[i], p50(i), c[i] }' "$work/connect.txt" > "$work/connect-table.txt"
kill "$PID_b"; wait "$PID_b" 2>/dev/null || true

echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) processors"
[ -n "${LINK_KBIT:-}" ] && echo "link shaped to $LINK_KBIT kbit/s each way"
echo "screen change, stage to stage:"; cat "$work/change-table.txt"
echo "connect, stage to stage:"; cat "$work/connect-table.txt"
keep=${BENCH_LOGS:-$RA_BUILD_DIR/bench-logs/trace}
rm -rf "$keep"; mkdir -p "$keep"; cp "$work"/*.txt "$work"/*.log "$work"/*.err "$keep"/ 2>/dev/null || true
echo "timelines in $keep"
