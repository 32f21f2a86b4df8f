#!/usr/bin/env bash
# Runs a command on a private Xvfb whose one X screen holds two monitors side by side:
# 1920x1080 at 0,0 and 1366x768 at 1920,0 (the strip below the second stays outside both).
set -u
fdfile=$(mktemp)
exec 3> "$fdfile"
Xvfb -displayfd 3 -screen 0 3286x1080x24 -noreset -nolisten tcp -ac >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -f "$fdfile"' EXIT
for _ in $(seq 100); do
  n=$(tr -dc 0-9 < "$fdfile")
  [ -n "$n" ] && DISPLAY=:$n xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
export DISPLAY=:$n QT_QPA_PLATFORM=xcb
xrandr --setmonitor left 1920/508x1080/286+0+0 screen >/dev/null
xrandr --setmonitor right 1366/361x768/203+1920+0 none >/dev/null
"$@"
