#!/usr/bin/env bash
# The program's own row of bench/peers/run.sh: the real program as controller with its window
# maximised on an Xvfb 1920x1080 of its own (A's screen, with a window manager), the session
# harness as the controlled side on display B, both in the namespaces run.sh made (RA_NETNS_A,
# RA_NETNS_B, RA_IP_B in the environment). The same figures as the VNC rows, read the same way:
# CPU of each side over CPU_SECONDS of a still screen; then the colour switches on B, read by a
# pixel poller on A's screen, with the controller's CPU over the switches.
# With WINDOW_TRACE=1 both peers note each stage of a frame (RA_TRACE) on the shared clock, so the
# switches also give where the time goes, from the switch on B to the pixel on A's screen, and how
# many frames were drawn; the program's trace then adds a 1 ms timer of its own to its CPU, so the
# CPU figures come from a run without it.
# LINK_KBIT shapes the link as in run.sh (which passes its own namespaces, already shaped).
# Usage: bench/peers/window.sh BUILD_DIR OUT_DIR; writes into OUT_DIR cpu-window.txt ("B A", % of a
# core), change-cpu-window.txt (controller CPU ms per switch and per frame drawn),
# flips-window.txt, seen-window.txt, motion-window-CONTENT.txt (bench/peers/motion.sh), stages-window.txt (p50 of each stage), still-window.txt (traced:
# frames that reached the window on the still screen, and frames drawn then), motion-window-CONTENT-traced.txt (traced: frames
# drawn while the window moved, by the program's own count), still-threads-window.txt (the controller's CPU
# on the still screen thread by thread, ms a second).
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(cd "$2" && pwd)
. "$root/bench/program-lib.sh" "$1"
XPIXEL=$RA_BUILD_DIR/bench/peers/xpixel
. "$root/bench/peers/shape-link.sh"
cpu_seconds=${CPU_SECONDS:-30}
switches=${SWITCHES:-30}
flips=(cc3333 33cc33 3333cc cccc33)
hz=$(getconf CLK_TCK)

[ "${WINDOW_TRACE:-0}" = 1 ] && export RA_TRACE=1
prog_desktop > /dev/null
partner_display '#3366cc'
bench_session
DISPLAY=$DISPLAY "$XPIXEL" wait 960 540 3366cc 30 > /dev/null || fail "no picture on A's screen"
sleep 5
app=$PID_app
. "$root/bench/peers/motion.sh"
thread_times "$app" > "$out/still-threads-before.txt"
b0=$(ticks "$PID_b") a0=$(ticks "$app") still0=$(date +%s%3N)
sleep "$cpu_seconds"
b1=$(ticks "$PID_b") a1=$(ticks "$app") still1=$(date +%s%3N)
thread_times "$app" > "$out/still-threads-after.txt"
# The controller's threads on the still screen, ms of CPU a second each: what a moving window's
# frames add to is this.
awk -v s="$cpu_seconds" 'FNR == NR { before[$1] = $3; next } { ms[$2] += ($3 - before[$1]) / 1e6 }
  END { for (t in ms) printf "%s %.2f\n", t, ms[t] / s }' \
  "$out/still-threads-before.txt" "$out/still-threads-after.txt" | sort -k2,2nr > "$out/still-threads-window.txt"
awk -v b0="$b0" -v b1="$b1" -v a0="$a0" -v a1="$a1" -v s="$cpu_seconds" -v hz="$hz" \
  'BEGIN { printf "%.1f %.1f\n", (b1 - b0) / hz / s * 100, (a1 - a0) / hz / s * 100 }' > "$out/cpu-window.txt"

"$XPIXEL" poll 960 540 $((switches * 700 / 1000 + 5)) > "$out/seen-window.txt" &
poller=$!
_prog_pids+=("$poller")
sleep 0.5
a0=$(ticks "$app")
DISPLAY=$PARTNER_DISPLAY "$XPIXEL" flip "$switches" "${flips[@]}" > "$out/flips-window.txt"
sleep 1
a1=$(ticks "$app")
wait "$poller" || true
t0=$(sed -n '1s/.* t=\([0-9]*\).*/\1/p' "$out/flips-window.txt")
t1=$(sed -n '$s/.* t=\([0-9]*\).*/\1/p' "$out/flips-window.txt")
drawn=$(sed -n 's/^trace draw-end t=\([0-9]*\).*/\1/p' "$PROG_WORK/app.log" \
  | awk -v a="$t0" -v b="$((t1 + 1000))" '$1 >= a && $1 <= b' | wc -l)
awk -v a0="$a0" -v a1="$a1" -v n="$switches" -v d="$drawn" -v hz="$hz" \
  'BEGIN { ms = (a1 - a0) / hz * 1000; printf "%.1f %.1f %d\n", ms / n, d ? ms / d : 0, d }' > "$out/change-cpu-window.txt"

for content in "${motion_contents[@]}"; do
  motion "$PARTNER_DISPLAY" "$DISPLAY" "$app" "$out/motion-window-$content" "$content"
  # Traced, the frames the program itself drew while the window moved, beside the probe's count.
  if [ "${WINDOW_TRACE:-0}" = 1 ]; then
    sed -n 's/^trace draw-end t=\([0-9.]*\).*/\1/p' "$PROG_WORK/app.log" | awk \
      -v a="$(sed -n 's/^start t=\([0-9.]*\)$/\1/p' "$out/motion-window-$content-frames.txt")" \
      -v b="$(sed -n 's/^end .* t=\([0-9.]*\)$/\1/p' "$out/motion-window-$content-frames.txt")" \
      '$1 >= a && $1 <= b { n++ } END { print n + 0 }' > "$out/motion-window-$content-traced.txt"
  fi
done

# From each switch, the first of each stage after the one before it.
{ sed -n 's/^trace \([^ ]*\)\(.*\) t=\([0-9.]*\)$/\3 B \1\2/p' "$PROG_WORK/b.err"
  sed -n 's/^trace \([^ ]*\)\(.*\) t=\([0-9.]*\)$/\3 A \1\2/p' "$PROG_WORK/app.log"
  sed -n 's/^flip .* t=\([0-9.]*\)$/\1 B flip/p' "$out/flips-window.txt"
  sed -n 's/^pixel .* t=\([0-9.]*\)$/\1 A pixel/p' "$out/seen-window.txt"; } | sort -n > "$out/timeline-window.txt"
# On the still screen: the partner's repeats that reached the window, and how many were drawn.
awk -v a="$still0" -v b="$still1" '$1 >= a && $1 <= b && $2 == "A" { n[$3]++ }
  END { printf "%d %d\n", n["sink"], n["draw-end"] }' "$out/timeline-window.txt" > "$out/still-window.txt"
awk -v stages="B:capture-end:changed B:encode-out A:decode-in A:decode-out A:sink A:draw-start A:draw-end A:pixel" \
  -f "$root/bench/peers/stages.awk" "$out/timeline-window.txt" > "$out/stages-window.txt"
cp "$PROG_WORK/app.log" "$out/window-app.log" 2>/dev/null || true
close_session "$view"
prog_stop app
prog_stop b
