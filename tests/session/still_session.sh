#!/usr/bin/env bash
# A still screen between two harness peers: once the picture has settled the controlled side
# sends about one frame a second, a change of its screen still reaches the controller at once,
# and nothing captures the voice while no call is up.
. "$(dirname "$0")/lib.sh"
: "${RA_NETNS_A:?} ${RA_NETNS_B:?} ${RA_IP_B:?}"

# frames_at NAME: the last "frames n=N t=T" line of NAME.log as "N T".
frames_at() { sed -n 's/^frames n=\([0-9]*\) t=\([0-9]*\)$/\1 \2/p' "$work/$1.log" | tail -1; }
# wait_pixel NAME R G B SECONDS: a "pixel rgb=" line within 24 of R,G,B in each channel.
wait_pixel() {
  for _ in $(seq $(($5 * 10))); do
    awk -v r="$2" -v g="$3" -v b="$4" -F'[=, ]' '/^pixel rgb=/ {
        if ((($3 - r)^2 < 576) && (($4 - g)^2 < 576) && (($5 - b)^2 < 576)) found = 1 }
      END { exit !found }' "$work/$1.log" && return 0
    sleep 0.1
  done
  fail "$1: no pixel near $2,$3,$4 within $5 s"
}

start_display B '#3366cc'
peer b "$RA_NETNS_B" "$DISPLAY_B" --listen --answer control --run-seconds 150
wait_for b '^ready' 10
peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --timestamps --report-frames --watch-pixel 960,540 \
  --end close --end-after 100
wait_for a '^first-frame 1920x1080' 60
wait_pixel a 51 102 204 20

# Settled: a second of the harness's report with at most one new frame.
settled=""
for _ in $(seq 600); do
  lines=$(sed -n 's/^frames n=\([0-9]*\) .*/\1/p' "$work/a.log" | tail -2 | tr '\n' ' ')
  read -r p q <<< "$lines"
  if [ -n "${q:-}" ] && [ $((q - p)) -le 1 ]; then settled=1; break; fi
  sleep 0.1
done
[ -n "$settled" ] || fail "the still picture never settled to a frame a second"
read -r n1 t1 <<< "$(frames_at a)"
asked=$(grep -c 'No decodable frame' "$work/a.err" || true)
wait_count a '^frames n=' $(($(count a '^frames n=') + 5)) 30
read -r n2 t2 <<< "$(frames_at a)"
# The repeats came often enough: the controller never waited so long for a frame that it asked
# for a key frame.
[ "$(grep -c 'No decodable frame' "$work/a.err" || true)" -eq "$asked" ] \
  || fail "the controller asked for a key frame on a still screen"
# The encoder repeats a still picture less than once a second: one more for a repeat at each end.
awk -v n=$((n2 - n1)) -v ms=$((t2 - t1)) 'BEGIN { exit !(n <= ms / 1000 + 2) }' \
  || fail "$((n2 - n1)) frames in $((t2 - t1)) ms of a still screen"

DISPLAY=$DISPLAY_B xsetroot -solid '#cc3333'
wait_pixel a 204 51 51 20

# No voice call was started: the controlled side never opened its microphone (without a sound
# server that would show as its warning).
grep -q 'audio capture stays silent' "$work/b.err" && fail "the microphone was opened without a voice call"
wait_for a 'session-end flag=NormalExit' 120
wait_for b 'session-end flag=NormalExit' 20
echo "PASS: still screen: $((n2 - n1)) frames in $((t2 - t1)) ms"
