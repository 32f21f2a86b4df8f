#!/usr/bin/env bash
# Session speed and cost beside two VNC peers, in one run on the same machine: two network
# namespaces, two Xvfb 1920x1080 displays (B controlled, A the controller's), LAN by IP.
#   ours:     the session harness on both sides (the controller reads the decoded frame)
#   TigerVNC: x0vncserver on B, vncviewer full screen on A
#   x11vnc:   x11vnc on B, the same vncviewer on A
#   ours, window: the program as controller, its window maximised on a screen of its own like A's,
#             the harness on B (bench/peers/window.sh; WINDOW_TRACE=1 adds its stage table)
# LINK_KBIT=2000 runs it all over a link shaped to that rate each way (LAN otherwise).
# Figures: CPU of each side over 30 s of a still screen with the partner connected (from /proc,
# % of one core); screen colour change on B to the receiving side, p50/p90 of 30 switches (ours:
# the harness's decoded pixel; ours, window, and VNC: a pixel poller on the controller's screen);
# the controller's CPU per switch (ms, all its threads: decoding and drawing; ours draws without
# OpenGL on these X servers, which offer no direct rendering); window motion: a 640x360 window
# animating on B, the controller's CPU per frame it drew (bench/peers/motion.sh), and once it
# closes, the time until the screen behind it is shown on A; connect to the first frame, p50 of 10
# (ours: connect call to the first decoded frame; VNC: viewer start to the first paint on A);
# input: pointer moves sent from A to the pointer on B, p50 of 40 (ours: the harness's move
# message to the injected pointer; VNC: a pointer warp on A over the viewer to B's pointer).
# Needs root. Installs the peers from Debian first. Usage: bench/peers/run.sh [build dir]
root=$(cd "$(dirname "$0")/../.." && pwd)
bash "$root/scripts/install-deps.sh" > /dev/null
. "$root/bench/lib.sh"
XPIXEL=$RA_BUILD_DIR/bench/peers/xpixel
[ -x "$XPIXEL" ] || fail "build first: $XPIXEL is missing"
. "$root/bench/peers/shape-link.sh"

cpu_seconds=${CPU_SECONDS:-30}
switches=${SWITCHES:-30}
connects=${CONNECTS:-10}
moves=${MOVES:-40}
colour_b=3366cc colour_a=202020
# The switches alternate between these; each differs from the last in every channel.
flips=(cc3333 33cc33 3333cc cccc33)

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
. "$root/bench/peers/motion.sh"
# cpu PID...: % of one core each PID used over $cpu_seconds, one figure per PID.
cpu() {
  local before=() p out=()
  for p in "$@"; do before+=("$(ticks "$p")"); done
  sleep "$cpu_seconds"
  local i=0
  for p in "$@"; do
    out+=("$(awk -v a="${before[$i]}" -v b="$(ticks "$p")" -v s="$cpu_seconds" -v hz="$(getconf CLK_TCK)" \
      'BEGIN { printf "%.1f", (b - a) / hz / s * 100 }')")
    i=$((i + 1))
  done
  echo "${out[@]}"
}
# percentile P [DECIMALS] < values
percentile() { sort -n | awk -v p="$1" -v d="${2:-0}" '{ v[NR] = $1 } END { i = int(NR * p / 100 + 0.5); if (i < 1) i = 1; if (NR) printf "%.*f", d, v[i]; else printf "-" }'; }
# latencies FLIPS RECEIVED: for each switch, the first received colour near it after it, in ms.
latencies() {
  # The counters start at 0 as numbers: an unset one indexes its first element "" and loses it.
  awk 'function near(a, b,   i, d) { for (i = 1; i <= 3; i++) { d = a[i] - b[i]; if (d * d > 900) return 0 } return 1 }
       BEGIN { n = 0; m = 0 }
       FNR == NR { split($0, f, /[ =]/); want[n] = f[2]; at[n++] = f[4]; next }
       { split($0, g, /[ =]/); got[m] = g[2]; when[m++] = g[4] }
       END { for (i = 0; i < n; i++) { split(want[i], w, ","); end = (i + 1 < n) ? at[i + 1] : 1e18
               for (j = 0; j < m; j++) { split(got[j], r, ","); if (when[j] >= at[i] && when[j] < end && near(w, r)) { printf "%.1f\n", when[j] - at[i]; break } } } }' "$1" "$2"
}
# The moves go round these points of the 1920x1080 screen (fractions for our move messages).
points=(480,270 1440,270 1440,810 480,810)
# pointer_latencies SENT SEEN: for each move, the first pointer position on B after it was sent and
# before the next move, in ms (a viewer may place the picture a few pixels off; the moves are far
# apart).
pointer_latencies() {
  awk 'FNR == NR { split($0, f, /[ =]/); at[n++] = f[4]; next }
       { split($0, g, /[ =]/); when[m++] = g[4] }
       END { for (i = 0; i < n; i++) { end = (i + 1 < n) ? at[i + 1] : 1e18
               for (j = 0; j < m; j++) if (when[j] >= at[i] && when[j] < end) { printf "%.1f\n", when[j] - at[i]; break } } }' "$1" "$2"
}
watch_pointer_b() { DISPLAY=$DISPLAY_B "$XPIXEL" pointer "$1" > "$work/pointer-$2.txt" & POLLER=$!; sleep 0.3; }
flip_b() { DISPLAY=$DISPLAY_B "$XPIXEL" flip "$switches" "${flips[@]}" > "$work/flips-$1.txt"; }
reset_b() { DISPLAY=$DISPLAY_B xsetroot -solid "#$colour_b"; }

start_display B "#$colour_b"
start_display A "#$colour_a"
declare -A fig

# --- ours ------------------------------------------------------------------------------------------
peer b "$RA_NETNS_B" "$DISPLAY_B" --listen --answer control --inject --run-seconds 900
wait_for b '^ready' 10
# The controller takes its commands (the connect, the moves) from a pipe.
mkfifo "$work/a.cmd"
exec 7<> "$work/a.cmd"
peer_stdin=$work/a.cmd
peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --commands --timestamps --watch-pixel 960,540 --run-seconds 600
peer_stdin=
echo connect >&7
wait_for a '^first-frame 1920x1080' 60
sleep 5
read -r fig[ours,cpu_b] fig[ours,cpu_a] <<< "$(cpu "$PID_b" "$PID_a")"
flip_b ours
sleep 1
sed -n 's/^pixel rgb=\([0-9,]*\) t=\([0-9]*\)$/pixel \1 t=\2/p' "$work/a.log" > "$work/seen-ours.txt"
latencies "$work/flips-ours.txt" "$work/seen-ours.txt" > "$work/lat-ours.txt"
watch_pointer_b $((moves / 4 + 5)) ours
for i in $(seq 0 $((moves - 1))); do
  p=${points[$((i % 4))]}
  echo "raw {\"msg\":4,\"content\":{\"event\":5,\"button\":0,\"pos\":[$(awk -v p="$p" 'BEGIN { split(p, c, ","); printf "%.4f,%.4f", c[1] / 1920, c[2] / 1080 }')]}}" >&7
  sleep 0.2
done
wait "$POLLER"
# The harness notes each command as it reads it, just before it sends the move.
sed -n 's/^command raw t=\([0-9]*\)$/\1/p' "$work/a.log" | awk -v pts="${points[*]}" \
  'BEGIN { split(pts, q, " ") } { printf "move %s t=%s\n", q[(NR - 1) % 4 + 1], $1 }' > "$work/moves-ours.txt"
pointer_latencies "$work/moves-ours.txt" "$work/pointer-ours.txt" > "$work/input-ours.txt"
echo quit >&7
kill "$PID_a"; wait "$PID_a" 2>/dev/null || true
until_idle
reset_b
peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --timestamps --end close --end-after 0.5 --sessions "$connects" \
  --quit-after-end --run-seconds 300
wait_for a '^exit' 300
paste <(sed -n 's/^connect ip=.* t=\([0-9]*\)$/\1/p' "$work/a.log") \
      <(sed -n 's/^first-frame 1920x1080 t=\([0-9]*\)$/\1/p' "$work/a.log") | awk 'NF == 2 { print $2 - $1 }' > "$work/connect-ours.txt"
kill "$PID_b"; wait "$PID_b" 2>/dev/null || true

# --- ours, read on the controller's screen ------------------------------------------------------------
reset_b
RA_NETNS_A=$RA_NETNS_A RA_NETNS_B=$RA_NETNS_B RA_IP_A=$RA_IP_A RA_IP_B=$RA_IP_B CPU_SECONDS=$cpu_seconds \
  SWITCHES=$switches bash "$root/bench/peers/window.sh" "$RA_BUILD_DIR" "$work" > "$work/window.log" 2>&1 \
  || { tail -n 40 "$work/window.log"; fail "the program's row did not run"; }
read -r fig[window,cpu_b] fig[window,cpu_a] < "$work/cpu-window.txt"
read -r fig[window,change_cpu] fig[window,frame_cpu] fig[window,frames] < "$work/change-cpu-window.txt"
latencies "$work/flips-window.txt" "$work/seen-window.txt" > "$work/lat-window.txt"

# --- a VNC peer: name, server command (run in B's namespace on display B) ---------------------------
vnc_peer() {
  local name=$1; shift
  reset_b
  ip netns exec "$RA_NETNS_B" env DISPLAY="$DISPLAY_B" "$@" > "$work/$name-server.log" 2>&1 &
  local server=$!
  pids+=("$server")
  local up=""
  for _ in $(seq 200); do
    ip netns exec "$RA_NETNS_B" ss -ltn | grep -q "$RA_IP_B:5900 \|\*:5900 \|0.0.0.0:5900 " && { up=1; break; }
    sleep 0.1
  done
  [ -n "$up" ] || { ip netns exec "$RA_NETNS_B" ss -ltnp > "$work/$name-sockets.log"; fail "$name: the server does not listen on port 5900"; }
  # The command may be a wrapper that starts the server: its CPU is the listening process's.
  server=$(ip netns exec "$RA_NETNS_B" ss -ltnpH "sport = :5900" | sed -n 's/.*pid=\([0-9]*\).*/\1/p' | head -1)
  pids+=("$server")
  viewer() {
    ip netns exec "$RA_NETNS_A" env DISPLAY="$DISPLAY_A" HOME="$work" vncviewer -geometry 1900x1060+0+0 -SecurityTypes None \
      "$RA_IP_B::5900" > "$work/$name-viewer.log" 2>&1 &
    VIEWER=$!
    pids+=("$VIEWER")
  }
  # connect: viewer start to the first paint of B's colour on A
  : > "$work/connect-$name.txt"
  for _ in $(seq "$connects"); do
    DISPLAY=$DISPLAY_A xsetroot -solid "#$colour_a"
    local t0; t0=$(date +%s%3N)
    viewer
    local seen; seen=$(DISPLAY=$DISPLAY_A "$XPIXEL" wait 960 540 "$colour_b" 30 | sed 's/seen t=//' || true)
    [ -n "$seen" ] && awk -v a="$t0" -v b="$seen" 'BEGIN { printf "%.0f\n", b - a }' >> "$work/connect-$name.txt"
    kill "$VIEWER"; wait "$VIEWER" 2>/dev/null || true
    sleep 0.5
  done
  viewer
  DISPLAY=$DISPLAY_A "$XPIXEL" wait 960 540 "$colour_b" 30 > /dev/null || fail "$name: no picture on A"
  sleep 5
  read -r fig[$name,cpu_b] fig[$name,cpu_a] <<< "$(cpu "$server" "$VIEWER")"
  DISPLAY=$DISPLAY_A "$XPIXEL" poll 960 540 $((switches * 700 / 1000 + 5)) > "$work/seen-$name.txt" &
  local poller=$!
  sleep 0.5
  local t0; t0=$(ticks "$VIEWER")
  flip_b "$name"
  sleep 1
  fig[$name,change_cpu]=$(awk -v a="$t0" -v b="$(ticks "$VIEWER")" -v n="$switches" -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "%.1f", (b - a) / hz * 1000 / n }')
  wait "$poller"
  latencies "$work/flips-$name.txt" "$work/seen-$name.txt" > "$work/lat-$name.txt"
  for content in "${motion_contents[@]}"; do
    motion "$DISPLAY_B" "$DISPLAY_A" "$VIEWER" "$work/motion-$name-$content" "$content"
  done
  reset_b
  watch_pointer_b $((moves / 4 + 5)) "$name"
  DISPLAY=$DISPLAY_A "$XPIXEL" warp "$moves" "${points[@]}" > "$work/moves-$name.txt"
  wait "$POLLER"
  pointer_latencies "$work/moves-$name.txt" "$work/pointer-$name.txt" > "$work/input-$name.txt"
  kill "$VIEWER" "$server" 2>/dev/null; wait "$VIEWER" "$server" 2>/dev/null || true
  sleep 1
}
# Without a password, as our session by IP: B's namespace is reachable from A's alone.
vnc_peer tigervnc x0vncserver -display "$DISPLAY_B" -rfbport 5900 -localhost no -SecurityTypes None --I-KNOW-THIS-IS-INSECURE
vnc_peer x11vnc x11vnc -display "$DISPLAY_B" -rfbport 5900 -listen "$RA_IP_B" -nopw -forever -shared -quiet

# --- the table ---------------------------------------------------------------------------------------
fig[window,p50]=$(percentile 50 < "$work/lat-window.txt"); fig[window,p90]=$(percentile 90 < "$work/lat-window.txt")
fig[window,nlat]=$(wc -l < "$work/lat-window.txt")
for n in ours tigervnc x11vnc; do
  fig[$n,p50]=$(percentile 50 < "$work/lat-$n.txt"); fig[$n,p90]=$(percentile 90 < "$work/lat-$n.txt")
  fig[$n,connect]=$(percentile 50 < "$work/connect-$n.txt")
  fig[$n,input]=$(percentile 50 1 < "$work/input-$n.txt")
  fig[$n,nlat]=$(wc -l < "$work/lat-$n.txt"); fig[$n,nconn]=$(wc -l < "$work/connect-$n.txt")
  fig[$n,ninput]=$(wc -l < "$work/input-$n.txt")
done
best() { awk -v o="$1" -v a="$2" -v b="$3" 'BEGIN { m = (a < b) ? a : b; if (m <= 0) print "-"; else printf "%.1f", o / m }'; }
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) processors"
[ -n "${LINK_KBIT:-}" ] && echo "link shaped to $LINK_KBIT kbit/s each way"
# "ours/best" sets the window's figure beside the better VNC peer (the harness's where the window
# has none).
printf '| figure | ours (harness) | ours (window) | TigerVNC | x11vnc | ours/best |\n|---|---|---|---|---|---|\n'
for row in "cpu_b:controlled-side CPU, still screen, % of a core" "cpu_a:controller-side CPU, still screen, % of a core"; do
  k=${row%%:*}
  printf '| %s | %s | %s | %s | %s | %s |\n' "${row#*:}" "${fig[ours,$k]}" "${fig[window,$k]}" "${fig[tigervnc,$k]}" \
    "${fig[x11vnc,$k]}" "$(best "${fig[window,$k]}" "${fig[tigervnc,$k]}" "${fig[x11vnc,$k]}")"
done
printf '| controller CPU per colour switch, ms | - | %s | %s | %s | %s |\n' "${fig[window,change_cpu]}" \
  "${fig[tigervnc,change_cpu]}" "${fig[x11vnc,change_cpu]}" \
  "$(best "${fig[window,change_cpu]}" "${fig[tigervnc,change_cpu]}" "${fig[x11vnc,change_cpu]}")"
for content in "${motion_contents[@]}"; do
  for n in window tigervnc x11vnc; do
    read -r fig[$n,motion_cpu] fig[$n,motion_drawn] fig[$n,motion_made] fig[$n,motion_settle] < "$work/motion-$n-$content.txt"
  done
  printf '| window motion, %s (640x360, %s frames made): controller CPU per frame drawn, ms (frames drawn) | - | %s (%s) | %s (%s) | %s (%s) | %s |\n' \
    "$content" "${fig[window,motion_made]}" "${fig[window,motion_cpu]}" "${fig[window,motion_drawn]}" "${fig[tigervnc,motion_cpu]}" \
    "${fig[tigervnc,motion_drawn]}" "${fig[x11vnc,motion_cpu]}" "${fig[x11vnc,motion_drawn]}" \
    "$(best "${fig[window,motion_cpu]}" "${fig[tigervnc,motion_cpu]}" "${fig[x11vnc,motion_cpu]}")"
  printf '| window motion, %s: its close to the screen behind it shown, ms | - | %s | %s | %s | - |\n' \
    "$content" "${fig[window,motion_settle]}" "${fig[tigervnc,motion_settle]}" "${fig[x11vnc,motion_settle]}"
done
printf '| screen colour change to the receiving side, p50 / p90 ms (n %s/%s/%s/%s) | %s / %s | %s / %s | %s / %s | %s / %s | %s |\n' \
  "${fig[ours,nlat]}" "${fig[window,nlat]}" "${fig[tigervnc,nlat]}" "${fig[x11vnc,nlat]}" "${fig[ours,p50]}" "${fig[ours,p90]}" \
  "${fig[window,p50]}" "${fig[window,p90]}" "${fig[tigervnc,p50]}" "${fig[tigervnc,p90]}" "${fig[x11vnc,p50]}" "${fig[x11vnc,p90]}" \
  "$(best "${fig[window,p50]}" "${fig[tigervnc,p50]}" "${fig[x11vnc,p50]}")"
printf '| connect to first frame, p50 ms (n %s/%s/%s) | %s | - | %s | %s | %s |\n' "${fig[ours,nconn]}" \
  "${fig[tigervnc,nconn]}" "${fig[x11vnc,nconn]}" "${fig[ours,connect]}" "${fig[tigervnc,connect]}" "${fig[x11vnc,connect]}" \
  "$(best "${fig[ours,connect]}" "${fig[tigervnc,connect]}" "${fig[x11vnc,connect]}")"
printf '| input move to the pointer on the controlled screen, p50 ms (n %s/%s/%s) | %s | - | %s | %s | %s |\n' "${fig[ours,ninput]}" \
  "${fig[tigervnc,ninput]}" "${fig[x11vnc,ninput]}" "${fig[ours,input]}" "${fig[tigervnc,input]}" "${fig[x11vnc,input]}" \
  "$(best "${fig[ours,input]}" "${fig[tigervnc,input]}" "${fig[x11vnc,input]}")"
echo "ours (window), still screen: controller CPU ms a second by thread:" \
  "$(awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $1, $2 }' "$work/still-threads-window.txt")"
for content in "${motion_contents[@]}"; do
  echo "ours (window), window motion, $content: controller CPU ms per frame drawn by thread:" \
    "$(awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $1, $2 }' "$work/motion-window-$content-threads.txt")"
done
if [ "${WINDOW_TRACE:-0}" = 1 ]; then
  echo "ours (window), traced: ${fig[window,frames]} frames drawn for $switches switches, ${fig[window,frame_cpu]} ms of controller CPU per frame drawn"
  read -r still_frames still_drawn < "$work/still-window.txt"
  echo "ours (window), traced: on the still screen ($cpu_seconds s) $still_frames frames reached the window, $still_drawn drawn"
  for content in "${motion_contents[@]}"; do
    read -r _ probe_drawn _ _ < "$work/motion-window-$content.txt"
    echo "ours (window), traced: window motion, $content: $(cat "$work/motion-window-$content-traced.txt") frames drawn by the program's count, $probe_drawn by the probe's"
  done
  echo "ours (window), from the switch on B to the pixel on A's screen, stage to stage:"
  cat "$work/stages-window.txt"
fi
# The raw figures and the peers' logs, for a look behind the table.
keep=${BENCH_LOGS:-$RA_BUILD_DIR/bench-logs/peers}
rm -rf "$keep"; mkdir -p "$keep"; cp "$work"/*.txt "$work"/*.log "$keep"/ 2>/dev/null || true
echo "raw figures in $keep"
