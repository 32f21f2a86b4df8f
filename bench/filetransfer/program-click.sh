#!/usr/bin/env bash
# A click in the program's controller window during a paste, on a 2 Mbit/s link, beside the same
# click while nothing else is sent, in one run. The program runs as controller (namespace A, its
# window maximised showing the partner); the session harness is the controlled side (namespace B,
# injecting through the device controller). The link between them is shaped as in slowlink.sh
# (tbf for rate, wirefilter in a middle namespace). A file copied on the controller's clipboard
# (the sync question answered Sync) is pasted by the harness over the session's file channel, so
# it goes the clicks' way. Clicks done with XTest on the controller's display are timed to their
# ButtonPress on the controlled X server (bench/controller's probe, p50/p90): first with nothing
# else sent, then during the paste (the bound: 1.5 times the first), then with nothing sent again
# (how far the machine's load moved the first figure meanwhile). Also printed: the paste's
# time beside what the link's rate needs, whether the copy arrived identical, the program's file
# queue peak and the packets the rate limit dropped.
# Needs root. Usage: bench/filetransfer/program-click.sh [build dir] [MB] [clicks]
root=$(cd "$(dirname "$0")/../.." && pwd)
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "bench: needs root for its network namespaces"; exit 1; }
mb=${2:-20}
clicks=${3:-100}
bytes=$((mb * 1000 * 1000))
# A quarter second between rounds, so the clicks meet the paste at any point of its flow.
gap=250
kbit=2000

# The shaped link comes first; the program's set-up then runs on its two hosts.
work=$(mktemp -d /tmp/ra-bench-click.XXXXXX)
pids=() extra_ns=()
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$root/tests/harness/shaped-link.sh"
_link_cleanup() {
  local p ns
  for ns in "${extra_ns[@]}"; do
    for p in $(ip netns pids "$ns" 2>/dev/null); do kill "$p" 2>/dev/null || true; done
  done
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for ns in "${extra_ns[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
  rm -rf "$work"
}
trap _link_cleanup EXIT
shaped_link click
shaped_delay 0
shaped_rate "$kbit"
RA_NETNS_A=$RA_NETNS_SA RA_IP_A=$RA_IP_SA RA_NETNS_B=$RA_NETNS_SB RA_IP_B=$RA_IP_SB
. "$root/bench/program-lib.sh" "${1:-$root/build}"
trap '_bench_cleanup; _link_cleanup' EXIT
probe=$RA_BUILD_DIR/bench/controller/bench_controller_latency

drops() { tc -s -n "$RA_NETNS_SA" qdisc show dev "s${_shaped_h}a" | sed -n 's/.*dropped \([0-9]*\).*/\1/p' | head -n 1; }
now_ms() { date +%s%3N; }
ts() { grep -- "$2" "$PROG_WORK/$1.log" | sed -n "1s/.* t=\([0-9]*\)$/\1/p"; }
# clicks_in FILE: "p50 p90 n" of the probe's click row.
clicks_in() { awk '$1 == "click" { print $2, $3, $4 }' "$1"; }

src=$state/src
paste=$state/paste
mkdir -p "$src" "$paste"
head -c "$bytes" /dev/urandom > "$src/file.bin"

prog_desktop > /dev/null
viewer_display=$DISPLAY
partner_display '#202020'
bench_session --paste-into "$paste" --timestamps
sleep 3
read -r vx vy vw vh <<< "$(xwininfo -id "$view" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
  /^  Width/ {w=$NF} /^  Height/ {h=$NF} END {print x, y, w, h}')"
# The remote screen is drawn below the 50-pixel title bar.
area=("$vx" $((vy + 50)) "$vw" $((vh - 50)))

# --- nothing else sent ---------------------------------------------------------------------------
BENCH_SAMPLES=$state/idle-clicks.txt "$probe" "$viewer_display" "$PARTNER_DISPLAY" "${area[@]}" "$clicks" 0 "$gap" > "$state/idle.txt"

# --- during the paste ----------------------------------------------------------------------------
# The user copies the file (its URL on the controller's clipboard, as a file manager puts it) and
# answers the sync question with Sync; the harness pastes what is announced at once.
printf 'file://%s\r\n' "$src/file.bin" > "$state/uri-list"
xclip -quiet -selection clipboard -t text/uri-list -i "$state/uri-list" > /dev/null 2>&1 &
_prog_pids+=($!)
dlg=$(dialog_window)
read -r dw dh <<< "$(window_size "$dlg")"
# Sync is the right one of the two buttons at the dialog's foot.
prog_click "$dlg" $((dw / 2 + 90)) $((dh - 36))
prog_wait_log app 'Sync question answered: 1' 10
partner_wait b '^paste folder=' 30
_flowing() { [ "$(find "$paste" -maxdepth 1 -name '.partial-*' -size +200k | wc -l)" -gt 0 ]; }
_prog_poll 60 _flowing || fail "the paste did not start"
# The probe waits 2 s before its first round.
busy_from=$(now_ms)
BENCH_SAMPLES=$state/busy-clicks.txt "$probe" "$viewer_display" "$PARTNER_DISPLAY" "${area[@]}" "$clicks" 0 "$gap" > "$state/busy.txt"
busy_to=$(now_ms)
partner_wait b '^paste-complete' $((bytes * 8 / kbit / 1000 * 4 + 60))
_whole() { [ -f "$paste/file.bin" ]; }
_prog_poll 30 _whole || fail "the copy has no final name"
sum_src=$(sha256sum < "$src/file.bin" | cut -c1-16)
sum_copy=$(sha256sum < "$paste/file.bin" | cut -c1-16)
paste_from=$(ts b '^paste folder=') paste_to=$(ts b '^paste-complete')
# The sender says its queue's peak when the receiver has closed the paste.
_prog_poll 20 _prog_log_has app 'File queue peak:' || true
peak=$(sed -n 's/.*File queue peak: \([0-9]*\) bytes, bound \([0-9]*\) bytes.*/\1 (bound \2)/p' "$PROG_WORK/app.log" | tail -n 1)
# The lowest pace the sender went to below a queue it saw, in bytes/s ("-" when it saw none).
pace=$(sed -n 's/.*File pace: \([0-9]*\) bytes\/s.*/\1/p' "$PROG_WORK/app.log" | sort -n | head -n 1 | grep . || echo -)
dropped=$(drops)
# Nothing sent again: how far the machine's load moved the first figure meanwhile.
BENCH_SAMPLES=$state/after-clicks.txt "$probe" "$viewer_display" "$PARTNER_DISPLAY" "${area[@]}" "$clicks" 0 "$gap" > "$state/after.txt"
keep=${BENCH_LOGS:-$RA_BUILD_DIR/bench-logs/filetransfer-click}
rm -rf "$keep"; mkdir -p "$keep"
cp "$PROG_WORK"/*.log "$PROG_WORK"/*.err "$state"/*.txt "$keep"/ 2>/dev/null || true

read -r idle50 idle90 idle_n <<< "$(clicks_in "$state/idle.txt")"
read -r busy50 busy90 busy_n <<< "$(clicks_in "$state/busy.txt")"
read -r after50 after90 after_n <<< "$(clicks_in "$state/after.txt")"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
identical="identical (sha256 $sum_copy...)"
[ "$sum_src" = "$sum_copy" ] || identical="DIFFERS (sha256 $sum_copy... against $sum_src...)"
echo "the program as controller, its window ${vw}x$((vh - 50)) showing 1920x1080, at 2 Mbit/s:"
printf '  %-52s %8s ms   (p90 %s ms, %s clicks)\n' "click to the partner's X server, nothing else sent" "$idle50" "$idle90" "$idle_n"
printf '  %-52s %8s ms   (p90 %s ms, %s clicks; ratio %s, p90 %s, bound 1.5)\n' "click to the partner's X server, during the paste" \
  "$busy50" "$busy90" "$busy_n" "$(ratio "$busy50" "$idle50")" "$(ratio "$busy90" "$idle90")"
printf '  %-52s %8s ms   (p90 %s ms, %s clicks)\n' "click to the partner's X server, after the paste" "$after50" "$after90" "$after_n"
# The share of the clicks that waited: a standing queue shows as many slow clicks, whatever the p50.
slow=$(awk -v l="$idle50" '$2 > 2 * l { n++ } END { print n + 0 }' "$state/busy-clicks.txt")
printf '  %-52s %s of %s\n' "clicks during the paste over twice the first p50" "$slow" "$busy_n"
lost() { awk '$1 == "lost" { print $2 }' "$state/$1.txt"; }
printf '  %-52s %s, %s, %s\n' "lost clicks and moves (before, during, after)" "$(lost idle)" "$(lost busy)" "$(lost after)"
if [ "$paste_to" -gt "$busy_to" ]; then
  printf '  %-52s %s of its %s s\n' "the clicks during the paste spread over" \
    "$(((busy_to - busy_from - 2000) / 1000))" "$(((paste_to - paste_from) / 1000))"
else
  echo "  (the paste ended before the last click: use more MB or fewer clicks)"
fi
printf '  %-52s %8s ms   link rate alone: %s ms; the copy %s\n' "$mb MB paste, request to its last byte on disk" \
  "$((paste_to - paste_from))" $((bytes * 8 / kbit)) "$identical"
printf '  %-52s %s bytes, %s packets dropped by the rate limit\n' "the program's file queue peak" "${peak:--}" "$dropped"
printf '  %-52s %s bytes/s (link: %s)\n' "the program's lowest pace" "$pace" $((kbit * 1000 / 8))
echo "logs in $keep"
