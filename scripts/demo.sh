#!/usr/bin/env bash
# A headless demo session: two peers of the session engine, each in its own network namespace
# (WebRTC ignores loopback), the controlled one on its own Xvfb screen. The controller connects by
# IP address, receives the screen, chats, sends mouse and keyboard input and closes the session.
# Needs root for the namespaces. Usage: demo.sh <build dir>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
harness=$build/tools/session-harness/session-harness
[ "$(id -u)" -eq 0 ] || { echo "demo: needs root to make its two network namespaces"; exit 1; }

state=$(mktemp -d /tmp/ra-demo.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  bash "$root/tests/harness/fixture-netns.sh" stop "$state" >/dev/null 2>&1 || true
}
trap cleanup EXIT

bash "$root/tests/harness/fixture-netns.sh" start "$state" >/dev/null
. "$state/netns.env"

exec 5> "$state/display"
Xvfb -displayfd 5 -screen 0 1280x720x24 -noreset -nolisten tcp > "$state/xvfb.log" 2>&1 &
pids+=($!)
exec 5>&-
for _ in $(seq 100); do n=$(tr -dc 0-9 < "$state/display"); [ -n "$n" ] && DISPLAY=:$n xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY=:$n xsetroot -solid '#2a7ab0'
DISPLAY=:$n xmessage -center "This screen is shared by the controlled side of the demo." > /dev/null 2>&1 &
pids+=($!)

run_peer() {
  local name=$1 ns=$2 display=$3; shift 3
  local home=$state/home-$name
  mkdir -p "$home"
  ip netns exec "$ns" env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" DISPLAY="$display" WEBRTC_CONNECT=stun:127.0.0.1:3478 \
    QT_QPA_PLATFORM=$([ -n "$display" ] && echo xcb || echo offscreen) \
    "$harness" "$@" 2> "$state/$name.err" | sed -u "s/^/[$name] /" &
  pids+=($!)
}

echo "demo: controlled side at $RA_IP_B shows a 1280x720 screen; the controller connects from $RA_IP_A"
run_peer controlled "$RA_NETNS_B" ":$n" --listen --answer control --chat "hello from the controlled side" --run-seconds 40
sleep 1
run_peer controller "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --save-frame "$state/first-frame.png" \
  --chat "hello from the controller" --mouse --key --end close --end-after 2 --quit-after-end --run-seconds 35
wait "${pids[-1]}" || true
sleep 1
cp "$state/first-frame.png" "$build/demo-first-frame.png" 2>/dev/null && \
  echo "demo: the controller's first frame is in $build/demo-first-frame.png"
