#!/usr/bin/env bash
# Runs a command on a private Xvfb (its own display, -noreset), optionally with openbox and
# with RandR monitors, and stops them afterwards. The injection library opens its display while
# the program loads, so the server must be up before the test program starts.
#   with-xvfb.sh [--size WxH] [--wm] [--monitor WxH+X+Y]... -- command...
set -u
size=1920x1080 wm=0 monitors=()
while [ $# -gt 0 ]; do
  case $1 in
  --size) size=$2; shift 2 ;;
  --wm) wm=1; shift ;;
  --monitor) monitors+=("$2"); shift 2 ;;
  --) shift; break ;;
  *) break ;;
  esac
done
dir=$(mktemp -d /tmp/ra-input-xvfb.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$dir"
}
trap cleanup EXIT
exec 3> "$dir/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -noreset -nolisten tcp -ac > "$dir/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
n=
for _ in $(seq 100); do
  n=$(tr -dc 0-9 < "$dir/display")
  [ -n "$n" ] && DISPLAY=:$n xdpyinfo >/dev/null 2>&1 && break
  n=
  sleep 0.1
done
[ -n "$n" ] || { echo "with-xvfb: Xvfb did not start"; cat "$dir/xvfb.log"; exit 1; }
export DISPLAY=:$n QT_QPA_PLATFORM=xcb
# The first monitor takes over Xvfb's one output; the others are outputless monitors.
output=screen i=0
for m in "${monitors[@]}"; do
  w=${m%%x*} rest=${m#*x} h=${rest%%+*} pos=${rest#*+}
  xrandr --setmonitor "ra-$i" "$w/300x$h/200+${pos}" "$output" >/dev/null || exit 1
  output=none i=$((i + 1))
done
if [ "$wm" = 1 ]; then
  openbox --sm-disable > "$dir/openbox.log" 2>&1 &
  pids+=($!)
  up=0
  for _ in $(seq 300); do
    # Its check window comes early in its start-up; a window mapped before it has set the work
    # area may never be managed.
    xprop -root _NET_WORKAREA 2>/dev/null | grep -q '=' && { up=1; break; }
    sleep 0.1
  done
  [ "$up" = 1 ] || { echo "with-xvfb: openbox did not start"; cat "$dir/openbox.log"; exit 1; }
fi
"$@"
