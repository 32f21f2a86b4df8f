#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (CTest starts the displays, buses and
# other fixtures the tests need). Extra arguments go to ctest, e.g. `-L foundation`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh"
BUILD_DIR=$build bash "$root/scripts/build.sh"
cd "$build"
# Protocol timer tests measure real seconds; on a shared, loaded machine one may miss its bound.
# A test that fails is run once more, and the run still fails when it fails twice.
ctest --output-on-failure --parallel "${JOBS:-$(nproc)}" --repeat until-pass:2 "$@"
