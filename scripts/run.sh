#!/usr/bin/env bash
# Installs what is missing, builds, and runs a headless demo session between two peers of the
# session engine (the program's own window is not built yet). With arguments, runs the program
# executable with them instead (e.g. --version).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh"
BUILD_DIR=$build bash "$root/scripts/build.sh"
if [ $# -gt 0 ]; then
  exec "$build/src/remote-assistance" "$@"
fi
exec bash "$root/scripts/demo.sh" "$build"
