#!/usr/bin/env bash
# Installs what is missing, builds, and opens the program on the current X display. Without a
# display it runs a headless demo session between two peers of the session engine instead. With
# arguments, runs the program with them (e.g. --version).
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
echo "run: no X display (DISPLAY is not set or not reachable); running the headless demo session"
exec bash "$root/scripts/demo.sh" "$build"
