#!/usr/bin/env bash
# Start-up and clipboard cost on a desktop without the file manager package, in one run:
#   - main to the event loop (the program's own log times of "Enter main" and "Starting
#     application event loop"), median of STARTS: with the tests' stand-in apt answering "not
#     installed" at once, and with Debian's own apt (slow: it reads its whole package cache)
#   - how long a clipboard change blocks the GUI thread during a Control session (a text copy on
#     the program's display, the session harness as the controller): the largest lateness of a
#     1 ms GUI timer (RA_TRACE's "gui-late" lines) within 1 s after each of COPIES copies, beside
#     the same measure over the second before each copy
# Needs root (the session runs between two network namespaces). Usage: bench/startup/run.sh [build dir]
root=$(cd "$(dirname "$0")/../.." && pwd)
export RA_BUILD_DIR=$(cd "${1:-$root/build}" && pwd)
export RA_SOURCE_DIR=$root
[ "$(id -u)" -eq 0 ] || { echo "bench: needs root for its network namespaces"; exit 1; }
starts=${STARTS:-5}
copies=${COPIES:-10}
state=$(mktemp -d /tmp/ra-bench.XXXXXX)
export HOME=$state RA_TEST_STATE_DIR=$state RA_FAKES_BIN_DIR=$RA_BUILD_DIR/tests/fakes/bin
export XDG_RUNTIME_DIR=$state/runtime RA_DEBUG_LOG=1 RA_TRACE=1
mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
bash "$root/tests/harness/fixture-netns.sh" start "$state/ns" > /dev/null
set -a; . "$state/ns/netns.env"; set +a
export PATH=$RA_FAKES_BIN_DIR:$PATH
stock_path=${PATH#"$RA_FAKES_BIN_DIR":}
. "$root/tests/controlled/lib.sh"
trap '_prog_cleanup; bash "$root/tests/harness/fixture-netns.sh" stop "$state/ns" > /dev/null 2>&1; rm -rf "$state"' EXIT
prog_desktop

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# ms_of NAME PATTERN: the log time of NAME's first line matching PATTERN, in ms of the day.
ms_of() {
  grep -m1 -- "$2" "$PROG_WORK/$1.log" | sed -n 's/^[0-9-]*, \([0-9]*\):\([0-9]*\):\([0-9]*\)\.\([0-9]*\) .*/\1 \2 \3 \4/p' |
    awk '{ printf "%d\n", (($1 * 60 + $2) * 60 + $3) * 1000 + $4 }'
}

# --- main to the event loop ---------------------------------------------------------------------
to_loop() {
  local name=$1
  prog_start "$name"
  prog_wait_log "$name" "Starting application event loop" 60
  echo $(($(ms_of "$name" "Starting application event loop") - $(ms_of "$name" "Enter main")))
  prog_stop "$name"
}
for i in $(seq "$starts"); do
  FAKE_APT_FILE_MANAGER_VERSION=none to_loop "fake$i" >> "$state/fake.txt"
  PATH=$stock_path to_loop "stock$i" >> "$state/stock.txt"
done
echo "main to the event loop, without the file manager package, n=$starts:"
echo "  stand-in apt (answers at once): median $(median < "$state/fake.txt") ms   (all: $(tr '\n' ' ' < "$state/fake.txt")ms)"
echo "  Debian's apt:                   median $(median < "$state/stock.txt") ms   (all: $(tr '\n' ' ' < "$state/stock.txt")ms)"

# --- a clipboard change in a Control session ------------------------------------------------------
PATH=$stock_path ctl_program
prog_wait_log ctl "No file manager package known\|Failed to get file manager version" 30
ctl_harness h
ctl_allow h control
hwait h '^first-frame' 40
sleep 2
now_ms() { date +%s%3N; }
: > "$state/copies.txt"
for i in $(seq "$copies"); do
  before=$(now_ms)
  sleep 1
  at=$(now_ms)
  printf 'copied text %s' "$i" | xclip -selection clipboard -i
  prog_wait_log_count ctl "Current system does not support file transfer" "$i" 10
  sleep 1
  echo "$before $at $(now_ms)" >> "$state/copies.txt"
done
# worst LATE_LINES FROM TO: the largest lateness traced in [FROM, TO) ms, 0 when none.
worst() {
  sed -n 's/^trace gui-late \([0-9.]*\) t=\([0-9.]*\)$/\2 \1/p' "$PROG_WORK/ctl.log" |
    awk -v from="$1" -v to="$2" 'BEGIN { m = 0 } $1 >= from && $1 < to && $2 > m { m = $2 } END { print m }'
}
while read -r before at after; do
  echo "$(worst "$before" "$at") $(worst "$at" "$after")"
done < "$state/copies.txt" > "$state/late.txt"
echo "GUI thread lateness (1 ms timer; only ticks 2 ms late or more are traced), n=$copies:"
echo "  the second after a clipboard change: median $(cut -d' ' -f2 "$state/late.txt" | median) ms   max $(cut -d' ' -f2 "$state/late.txt" | sort -n | tail -n1) ms"
echo "  the second before it (baseline):     median $(cut -d' ' -f1 "$state/late.txt" | median) ms   max $(cut -d' ' -f1 "$state/late.txt" | sort -n | tail -n1) ms"
hsay h close
