#!/usr/bin/env bash
# CTest fixture: one Xvfb display (1920x1080, 24 bit, -noreset) for the tests that want a screen.
# Xvfb chooses a free display number itself, so several build trees can test at once.
set -eu
action=$1 state=$2
mkdir -p "$state"
case $action in
start)
  "$0" stop "$state" || true
  exec 3> "$state/xvfb.display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp -ac > "$state/xvfb.log" 2>&1 &
  echo $! > "$state/xvfb.pid"
  exec 3>&-
  for _ in $(seq 100); do
    n=$(tr -dc 0-9 < "$state/xvfb.display")
    if [ -n "$n" ] && DISPLAY=:$n xdpyinfo >/dev/null 2>&1; then
      echo "DISPLAY=:$n" > "$state/xvfb.env"
      echo "Xvfb on :$n"
      exit 0
    fi
    sleep 0.1
  done
  echo "Xvfb did not start:"; cat "$state/xvfb.log"; exit 1 ;;
stop)
  [ -f "$state/xvfb.pid" ] && kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
  rm -f "$state/xvfb.pid" "$state/xvfb.env" "$state/xvfb.display" ;;
esac
