#!/usr/bin/env bash
# Configures and builds the project into ${BUILD_DIR:-build} (Ninja, ccache when present).
# RA_SANITIZE=1 configures a new build directory with the sanitizers, RA_TSAN=1 one with
# ThreadSanitizer (see scripts/test.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRA_SANITIZE="$([ "${RA_SANITIZE:-0}" = 1 ] && echo ON || echo OFF)" \
    -DRA_TSAN="$([ "${RA_TSAN:-0}" = 1 ] && echo ON || echo OFF)"
fi
# RA_BUILD_TARGETS (space-separated) builds only those targets and what they need.
targets=()
for t in ${RA_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" --parallel "${JOBS:-$(nproc)}" "${targets[@]}"
