# The window-motion figures, the same for every peer: sourced by run.sh and window.sh after $XPIXEL
# and `ticks` are set.
# motion PARTNER_DISPLAY VIEWER_DISPLAY VIEWER_PID OUT_PREFIX CONTENT: a 640x360 window animating
# at MOTION_FPS (25) for MOTION_SECONDS (10) in the middle of the partner's screen, CONTENT being
# "stripes" (stripes and a flat band) or "texture" (a photo-like picture panning; xpixel animate),
# its frame counter read by a poller on the viewer's screen where the viewer shows it (found first
# from the counter's place shown alone; xpixel mark, locate, frames); each new counter seen there
# is one frame drawn.
# Writes OUT_PREFIX.txt: "CPU ms per frame drawn, frames drawn, frames animated, ms from the
# window's close until the viewer shows the screen behind it" (- when it never did; "- 0 0 -"
# when the counter was never found), and keeps the raw lines in OUT_PREFIX-*.txt. The screen
# behind is reset to one colour first. OUT_PREFIX-threads.txt has the viewer's CPU per frame drawn
# thread by thread; with MOTION_PROFILE=1, OUT_PREFIX.perf is a profile of the viewer while the
# window moves (perf record).
# thread_times PID: "TID NAME NS" for each of PID's threads, NS its time on a processor so far.
thread_times() {
  local task
  for task in /proc/"$1"/task/*; do
    [ -r "$task/schedstat" ] || continue
    printf '%s %s %s\n' "${task##*/}" "$(tr ' ' '_' < "$task/comm")" "$(cut -d' ' -f1 "$task/schedstat" 2>/dev/null)"
  done
}
motion() {
  local partner=$1 viewer=$2 pid=$3 out=$4 content=$5 seconds=${MOTION_SECONDS:-10} fps=${MOTION_FPS:-25}
  DISPLAY=$partner xsetroot -solid '#3366cc'
  DISPLAY=$viewer "$XPIXEL" wait 960 540 3366cc 30 > /dev/null || true
  DISPLAY=$partner "$XPIXEL" mark 960 540 30 &
  local mark=$!
  local box; box=$(DISPLAY=$viewer "$XPIXEL" locate 960 540 3366cc 20 | sed -n 's/^box //p' || true)
  kill "$mark" 2>/dev/null || true; wait "$mark" 2>/dev/null || true
  echo "${box:--}" > "$out-box.txt"
  DISPLAY=$viewer "$XPIXEL" wait 960 540 3366cc 30 > /dev/null || true
  if [ -z "$box" ]; then
    echo "- 0 0 -" > "$out.txt"
    return
  fi
  # shellcheck disable=SC2086 # the box is four numbers
  DISPLAY=$viewer "$XPIXEL" frames $box $((seconds + 5)) > "$out-seen.txt" &
  local poller=$!
  sleep 0.5
  thread_times "$pid" > "$out-threads-before.txt"
  local profiler=""
  if [ -n "${MOTION_PROFILE:-}" ]; then
    perf record -q -F 997 -g -p "$pid" -o "$out.perf" -- sleep "$seconds" > /dev/null 2>&1 &
    profiler=$!
  fi
  local t0; t0=$(ticks "$pid")
  DISPLAY=$partner "$XPIXEL" animate "$seconds" "$fps" 960 540 "$content" > "$out-frames.txt"
  local t1; t1=$(ticks "$pid")
  thread_times "$pid" > "$out-threads-after.txt"
  [ -z "$profiler" ] || wait "$profiler" || true
  local closed; closed=$(sed -n 's/^end .* t=\([0-9.]*\)$/\1/p' "$out-frames.txt")
  local seen; seen=$(DISPLAY=$viewer "$XPIXEL" wait 960 540 3366cc 30 | sed 's/seen t=//' || true)
  kill "$poller" 2>/dev/null || true; wait "$poller" 2>/dev/null || true
  awk -v t0="$t0" -v t1="$t1" -v hz="$(getconf CLK_TCK)" -v closed="$closed" -v seen="$seen" '
    FNR == NR { if ($1 == "start") { split($2, s, "="); start = s[2] } else if ($1 == "end") { split($2, f, "="); made = f[2] } next }
    { split($3, t, "="); if (t[2] >= start && t[2] <= closed) n++ }
    END { ms = (t1 - t0) / hz * 1000
          printf "%.1f %d %d %s\n", n ? ms / n : 0, n, made, seen == "" ? "-" : sprintf("%.0f", seen - closed) }' \
    "$out-frames.txt" "$out-seen.txt" > "$out.txt"
  # Each thread's share (threads of one name together): "NAME MS_PER_FRAME_DRAWN".
  local drawn; read -r _ drawn _ _ < "$out.txt"
  awk -v n="$drawn" 'FNR == NR { before[$1] = $3; next }
       { ms[$2] += ($3 - before[$1]) / 1e6 }
       END { for (t in ms) if (n > 0) printf "%s %.2f\n", t, ms[t] / n }' \
    "$out-threads-before.txt" "$out-threads-after.txt" | sort -k2,2nr > "$out-threads.txt"
}
# The contents every motion row shows, in this order.
motion_contents=(stripes texture)
