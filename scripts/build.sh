#!/usr/bin/env bash
# Configures and builds the project into ${BUILD_DIR:-build} (Ninja, ccache when present).
# RA_SANITIZE=1 configures a new build directory with the sanitizers (see scripts/test.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRA_SANITIZE="$([ "${RA_SANITIZE:-0}" = 1 ] && echo ON || echo OFF)"
fi
cmake --build "$build" --parallel "${JOBS:-$(nproc)}"
