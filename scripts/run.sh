#!/usr/bin/env bash
# Installs what is missing, builds, and opens the program on the current X display. Without a
# display it runs the demo instead: two programs on Xvfb desktops of their own, one giving help to
# the other by IP address (scripts/demo.sh). With arguments, runs the program with them (e.g.
# --version).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh"
BUILD_DIR=$build bash "$root/scripts/build.sh"
if [ $# -gt 0 ]; then
  exec "$build/src/remote-assistance" "$@"
fi
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$build/src/remote-assistance"
fi
echo "run: no X display (DISPLAY is not set or not reachable); running the demo on displays of its own"
exec bash "$root/scripts/demo.sh" "$build"
