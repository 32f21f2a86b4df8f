#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (CTest starts the displays, buses and
# other fixtures the tests need). Extra arguments go to ctest, e.g. `-L foundation`.
#   --sanitize   build in ${BUILD_DIR:-build-sanitize} with AddressSanitizer and
#                UndefinedBehaviorSanitizer and run the tests there; any report fails its test.
#   --tsan       the same with ThreadSanitizer, in ${BUILD_DIR:-build-tsan}.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sanitize=0
tsan=0
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=1
  shift
elif [ "${1:-}" = "--tsan" ]; then
  tsan=1
  shift
fi
if [ "$tsan" = 1 ]; then
  build=${BUILD_DIR:-$root/build-tsan}
  # A report fails the process that made it; the suppressions name only what the sanitizer
  # cannot see through (the uninstrumented WebRTC library, Qt and the system libraries).
  export TSAN_OPTIONS="exitcode=88:halt_on_error=0:report_signal_unsafe=0:second_deadlock_stack=1:suppressions=$root/scripts/sanitizer/tsan.supp:${TSAN_OPTIONS:-}"
  export RA_TSAN=1
elif [ "$sanitize" = 1 ]; then
  build=${BUILD_DIR:-$root/build-sanitize}
  supp=$root/scripts/sanitizer
  # Leaks and undefined behaviour are reports like memory errors; the suppressions name only
  # frames inside the prebuilt WebRTC library.
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:exitcode=86:detect_odr_violation=0:strict_init_order=1:${ASAN_OPTIONS:-}"
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=87:suppressions=$supp/ubsan.supp:${UBSAN_OPTIONS:-}"
  export RA_SANITIZE=1
else
  build=${BUILD_DIR:-$root/build}
fi
bash "$root/scripts/install-deps.sh"
# Only what the tests run: the benchmarks are left to scripts/build.sh.
BUILD_DIR=$build RA_BUILD_TARGETS=${RA_BUILD_TARGETS:-testbuild} bash "$root/scripts/build.sh"
cd "$build"
# A test that fails is run once more, and the run still fails when it fails twice. A test that
# passed only on its retry has a fault to find: the list at the end names each one.
console=$build/Testing/Temporary/test-sh-console.log
mkdir -p "$(dirname "$console")"
status=0
ctest --output-on-failure --parallel "${JOBS:-$(nproc)}" --repeat until-pass:2 "$@" 2>&1 | tee "$console" || status=$?
# A first try is the line counted "N/M Test #..."; a retry's line has no count.
retried=$(awk '
  / Test +#[0-9]+: / {
    name = $0; sub(/.*Test +#[0-9]+: /, "", name); sub(/ .*/, "", name)
    if ($0 ~ /^ *[0-9]+\/[0-9]+ Test /) { if ($0 !~ / Passed /) failed[name] = 1 }
    else if ($0 ~ / Passed / && (name in failed)) print name
  }' "$console")
if [ -n "$retried" ]; then
  echo
  echo "Passed only on their retry, each has a fault to find:"
  echo "$retried" | sed 's/^/  /'
else
  echo "Every test that passed did so on its first try."
fi
exit "$status"
