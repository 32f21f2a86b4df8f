#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in a build directory of their own, and runs each for the given
# number of seconds (default 60) from its seed corpus. Inputs found to add coverage collect in
# <build>/corpus/<target>/, crashes, hangs and leaks in <build>/artifacts/<target>/; the run
# fails when a target found one. Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_lan_envelope fuzz_signaling_message fuzz_file_channel fuzz_datachannel_dispatch)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}

bash "$root/scripts/install-deps.sh"
if [ ! -f "$build/build.ninja" ]; then
  flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRA_FUZZ=ON \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags"
fi
cmake --build "$build" --parallel "${JOBS:-$(nproc)}" --target "${targets[@]}"

failed=0
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  echo "== $t: ${seconds}s"
  # No DISPLAY: the input library opens the display before main and would inject for real.
  # A 30-second hang bound: on a loaded machine a 10-second one fired on inputs that take 3 ms.
  if ! env -u DISPLAY RA_FUZZ_PASTE_FOLDER="$build/paste-$t" \
      ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
      "$build/fuzz/$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$t/" "$build/corpus/$t" "$root/fuzz/corpus/$t" > "$build/$t.log" 2>&1; then
    failed=1
    echo "$t FAILED; see $build/$t.log and $build/artifacts/$t/"
  fi
  grep -E '^(stat::number_of_executed_units|stat::new_units_added|stat::peak_rss_mb)|^#[0-9]+ *DONE' "$build/$t.log" || true
done
exit "$failed"
