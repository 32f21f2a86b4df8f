#!/usr/bin/env bash
# Runs a command on an Xvfb of its own:
#   private-xvfb.sh WIDTHxHEIGHT [--no-shm] [--monitor NAME W/MMWxH/MMH+X+Y]... COMMAND...
# --no-shm leaves out the shared memory extension, as a server on another host lacks it.
# Each --monitor adds a RandR monitor (the first takes the screen's output), e.g. two side by side
# on one wide X screen.
set -u
size=$1; shift
extensions=()
[ "${1:-}" = --no-shm ] && { extensions=(-extension MIT-SHM); shift; }
fdfile=$(mktemp)
exec 3> "$fdfile"
Xvfb -displayfd 3 -screen 0 "${size}x24" "${extensions[@]}" -noreset -nolisten tcp -ac >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -f "$fdfile"' EXIT
for _ in $(seq 100); do
  n=$(tr -dc 0-9 < "$fdfile")
  [ -n "$n" ] && DISPLAY=:$n xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
export DISPLAY=:$n QT_QPA_PLATFORM=xcb
output=screen
while [ "${1:-}" = --monitor ]; do
  xrandr --setmonitor "$2" "$3" "$output" >/dev/null || exit 1
  output=none
  shift 3
done
"$@"
