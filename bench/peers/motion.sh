# The window-motion figures, the same for every peer: sourced by run.sh and window.sh after $XPIXEL
# and `ticks` are set.
# motion PARTNER_DISPLAY VIEWER_DISPLAY VIEWER_PID OUT_PREFIX CONTENT: a 640x360 window animating
# at MOTION_FPS (25) for MOTION_SECONDS (10) in the middle of the partner's screen, CONTENT being
# "stripes" (stripes and a flat band) or "texture" (a photo-like picture panning; xpixel animate),
# its middle read by a pixel poller on the viewer's screen; each new colour seen there is one
# frame drawn.
# Writes OUT_PREFIX.txt: "CPU ms per frame drawn, frames drawn, frames animated, ms from the
# window's close until the viewer shows the screen behind it" (- when it never did), and keeps
# the raw lines in OUT_PREFIX-*.txt. The screen behind is reset to one colour first.
motion() {
  local partner=$1 viewer=$2 pid=$3 out=$4 content=$5 seconds=${MOTION_SECONDS:-10} fps=${MOTION_FPS:-25}
  DISPLAY=$partner xsetroot -solid '#3366cc'
  DISPLAY=$viewer "$XPIXEL" wait 960 540 3366cc 30 > /dev/null || true
  DISPLAY=$viewer "$XPIXEL" poll 960 540 $((seconds + 5)) > "$out-seen.txt" &
  local poller=$!
  sleep 0.5
  local t0; t0=$(ticks "$pid")
  DISPLAY=$partner "$XPIXEL" animate "$seconds" "$fps" 960 540 "$content" > "$out-frames.txt"
  local t1; t1=$(ticks "$pid")
  local closed; closed=$(sed -n 's/^end .* t=\([0-9.]*\)$/\1/p' "$out-frames.txt")
  local seen; seen=$(DISPLAY=$viewer "$XPIXEL" wait 960 540 3366cc 30 | sed 's/seen t=//' || true)
  kill "$poller" 2>/dev/null || true; wait "$poller" 2>/dev/null || true
  awk -v t0="$t0" -v t1="$t1" -v hz="$(getconf CLK_TCK)" -v closed="$closed" -v seen="$seen" '
    FNR == NR { if ($1 == "start") { split($2, s, "="); start = s[2] } else if ($1 == "end") { split($2, f, "="); made = f[2] } next }
    { split($3, t, "="); if (t[2] >= start && t[2] <= closed && $2 != "51,102,204") n++ }
    END { ms = (t1 - t0) / hz * 1000
          printf "%.1f %d %d %s\n", n ? ms / n : 0, n, made, seen == "" ? "-" : sprintf("%.0f", seen - closed) }' \
    "$out-frames.txt" "$out-seen.txt" > "$out.txt"
}
# The contents every motion row shows, in this order.
motion_contents=(stripes texture)
