#!/usr/bin/env bash
# Runs the renderer benchmark on a private Xvfb of 1920x1080: bench/controllerwindow/run.sh [build dir]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
QT_LOGGING_RULES='*.debug=false' bash "$root/tests/media/private-xvfb.sh" 1920x1080 \
  "$build/bench/controllerwindow/bench_controllerwindow_render"
