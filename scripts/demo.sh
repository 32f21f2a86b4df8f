#!/usr/bin/env bash
# The demo for a machine without a display: the journey by IP address between two installed
# programs, each on an Xvfb desktop of its own in its own network namespace (WebRTC ignores
# loopback), driven only through their X servers as a user would. One line per step; a picture of
# both screens at each step in <build>/demo/. Needs root for the namespaces. Usage: demo.sh <build>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
[ "$(id -u)" -eq 0 ] || { echo "demo: needs root to make its two network namespaces"; exit 1; }
demo=$build/demo
rm -rf "$demo"
mkdir -p "$demo"
: > "$demo/steps.txt"
echo "demo: two computers, A (blue screen) and B (orange screen); A gives help to B by IP address"
# CTest starts what the journey needs (the namespaces, the installed program) and stops it after.
RA_E2E_PICTURES=$demo RA_E2E_STEPS=$demo/steps.txt \
  ctest --test-dir "$build" -R '^e2e_by_ip$' --output-on-failure > "$demo/journey.log" 2>&1 &
journey=$!
tail -n +1 -f "$demo/steps.txt" --pid=$journey
if wait $journey; then
  echo "demo: done; a picture of both screens at each step is in $demo/"
else
  echo "demo: the journey failed; what happened is in $demo/journey.log"
  exit 1
fi
