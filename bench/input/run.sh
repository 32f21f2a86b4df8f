#!/usr/bin/env bash
# What typing by symbol costs per key, beside the plain keysym press it replaced, and the typing
# rate the injector reaches with its pause after each key event. Runs on a private Xvfb.
#   bench/input/run.sh [build dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
exec bash "$root/tests/input/with-xvfb.sh" -- "$build/bench/input/bench_input_typing"
