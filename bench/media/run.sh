#!/usr/bin/env bash
# Runs the capture benchmark on a private Xvfb of 1920x1080: bench/media/run.sh [build dir]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
# No session or system bus: the status object reads its network state as disconnected.
QT_LOGGING_RULES='*.debug=false' DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent \
  bash "$root/tests/media/private-xvfb.sh" 1920x1080 "$build/bench/media/bench_media_capture"
