#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (CTest starts the displays, buses and
# other fixtures the tests need). Extra arguments go to ctest, e.g. `-L foundation`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh"
BUILD_DIR=$build bash "$root/scripts/build.sh"
cd "$build"
ctest --output-on-failure --parallel "${JOBS:-$(nproc)}" "$@"
