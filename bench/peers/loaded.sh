#!/usr/bin/env bash
# bench/peers/run.sh on four cores, quiet and beside a CPU load, RUNS (2) times each: every program
# of the run (both sides of ours, the VNC servers and viewer, the X servers, the pollers) is pinned
# with taskset to CORES (0-3); the load is `stress-ng --cpu` on the machine's other cores
# (LOAD_ON=others) or on the same four (LOAD_ON=same, two workers a core), or on LOAD_CORES (one
# worker a core; to spare cores another run uses). Prints each run's table,
# then the colour change and the textured window's motion of every run side by side, ours (the
# program's window) over TigerVNC's, and both motion rows (stripes, texture) of every run.
# Usage: bench/peers/loaded.sh [build dir]; run.sh's settings (LINK_KBIT, SWITCHES, ...) pass on.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cores=${CORES:-0-3}
runs=${RUNS:-2}
load_on=${LOAD_ON:-others}
logs=${BENCH_LOGS:-$build/bench-logs/peers-loaded}
command -v stress-ng > /dev/null || apt-get install -y stress-ng > /dev/null
[ "$(id -u)" -eq 0 ] || { echo "bench: needs root"; exit 1; }

# The machine's processors outside CORES, as a list taskset and stress-ng take.
others=$(python3 -c '
import os, sys
def parse(text):
    out = set()
    for part in text.split(","):
        a, _, b = part.partition("-")
        out.update(range(int(a), int(b or a) + 1))
    return out
mine = parse(sys.argv[1])
print(",".join(str(c) for c in sorted(os.sched_getaffinity(0) - mine)))' "$cores")
ncores=$(python3 -c 'import sys; print(len([c for p in sys.argv[1].split(",") for c in range(int(p.split("-")[0]), int(p.split("-")[-1]) + 1)]))' "$cores")
if [ -n "${LOAD_CORES:-}" ]; then
  load_cores=$LOAD_CORES load_workers=$(python3 -c 'import sys; print(len([c for p in sys.argv[1].split(",") for c in range(int(p.split("-")[0]), int(p.split("-")[-1]) + 1)]))' "$LOAD_CORES")
elif [ "$load_on" = same ]; then
  load_cores=$cores load_workers=$((2 * ncores))
else
  [ -n "$others" ] || { echo "bench: no processors outside $cores for the load"; exit 1; }
  load_cores=$others load_workers=$(echo "$others" | tr ',' '\n' | wc -l)
fi

stress=""
stop_load() {
  if [ -n "$stress" ]; then
    kill "$stress" 2>/dev/null || true
    wait "$stress" 2>/dev/null || true
    stress=""
  fi
}
trap stop_load EXIT
rm -rf "$logs"; mkdir -p "$logs"
conditions=()
for run in $(seq "$runs"); do
  for condition in quiet loaded; do
    name=$condition-$run
    conditions+=("$name")
    if [ "$condition" = loaded ]; then
      stress-ng --cpu "$load_workers" --taskset "$load_cores" --timeout 3600 > /dev/null 2>&1 &
      stress=$!
      sleep 2
    fi
    echo "== $name: on cores $cores$([ "$condition" = loaded ] && echo ", stress-ng --cpu $load_workers on cores $load_cores"); load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
    BENCH_LOGS=$logs/$name taskset -c "$cores" bash "$root/bench/peers/run.sh" "$build" | tee "$logs/$name.table"
    stop_load
  done
done

# cell TABLE ROW_PREFIX COLUMN: one cell of a run's table (columns from 1: ours harness, ours window,
# TigerVNC, x11vnc).
cell() { awk -F' [|] ' -v p="$2" -v c="$3" 'index($1, "| " p) == 1 { gsub(/ *\|$/, "", $(c + 1)); print $(c + 1); exit }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 > 0 && a != "-") printf "%.2f", a / b; else print "-" }'; }
echo
echo "side by side (ours = the program's window; x = ours / TigerVNC)"
printf '| run | colour change p50 / p90 ms: ours | TigerVNC | x11vnc | x p50 / p90 | textured window motion, controller CPU ms a frame drawn: ours | vncviewer (TigerVNC) | vncviewer (x11vnc) | x |\n|---|---|---|---|---|---|---|---|---|\n'
for name in "${conditions[@]}"; do
  t=$logs/$name.table
  change="screen colour change"
  motion="window motion, texture ("
  o=$(cell "$t" "$change" 2) v=$(cell "$t" "$change" 3) x=$(cell "$t" "$change" 4)
  mo=$(cell "$t" "$motion" 2) mv=$(cell "$t" "$motion" 3) mx=$(cell "$t" "$motion" 4)
  printf '| %s | %s | %s | %s | %s / %s | %s | %s | %s | %s |\n' "$name" "$o" "$v" "$x" \
    "$(ratio "${o%% *}" "${v%% *}")" "$(ratio "${o##* }" "${v##* }")" "$mo" "$mv" "$mx" "$(ratio "${mo%% *}" "${mv%% *}")"
done
echo
echo "window motion, controller CPU ms per frame drawn (frames drawn); x = ours / TigerVNC"
printf '| run | content | ours | vncviewer (TigerVNC) | vncviewer (x11vnc) | x |\n|---|---|---|---|---|---|\n'
for name in "${conditions[@]}"; do
  t=$logs/$name.table
  for content in stripes texture; do
    mo=$(cell "$t" "window motion, $content (" 2) mv=$(cell "$t" "window motion, $content (" 3) mx=$(cell "$t" "window motion, $content (" 4)
    printf '| %s | %s | %s | %s | %s | %s |\n' "$name" "$content" "$mo" "$mv" "$mx" "$(ratio "${mo%% *}" "${mv%% *}")"
  done
done
echo "tables and raw figures in $logs"
