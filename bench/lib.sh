# Set-up shared by the benchmarks that run two harness peers in two network namespaces joined by
# a veth pair. Sourced after `root` is set; takes the build dir as $1. Needs root (ip netns).
set -euo pipefail
export RA_BUILD_DIR=$(cd "${1:-$root/build}" && pwd)
export RA_SOURCE_DIR=$root
[ "$(id -u)" -eq 0 ] || { echo "bench: needs root for its network namespaces"; exit 1; }
state=$(mktemp -d /tmp/ra-bench.XXXXXX)
export HOME=$state
bash "$root/tests/harness/fixture-netns.sh" start "$state/ns" > /dev/null
. "$state/ns/netns.env"
. "$root/tests/session/lib.sh"
set +u
trap 'cleanup; bash "$root/tests/harness/fixture-netns.sh" stop "$state/ns" > /dev/null 2>&1; rm -rf "$state"' EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# until_idle: the controlled side has ended every session it started.
until_idle() {
  for _ in $(seq 300); do
    [ "$(count b 'session-start')" -eq "$(count b 'session-end')" ] && return 0
    sleep 0.1
  done
  fail "the controlled side did not return to idle"
}
