# Set-up shared by the benchmarks that run the real program as controller against the session
# harness: the stand-ins first on the paths, two network namespaces (joined by a veth pair), the
# program test library. Sourced after `root` is set; takes the build dir as $1. Needs root.
# With RA_NETNS_A and RA_NETNS_B already set (a benchmark that made them), those are used.
set -euo pipefail
export RA_BUILD_DIR=$(cd "${1:-$root/build}" && pwd)
export RA_SOURCE_DIR=$root
[ "$(id -u)" -eq 0 ] || { echo "bench: needs root for its network namespaces"; exit 1; }
state=$(mktemp -d /tmp/ra-bench-program.XXXXXX)
export HOME=$state
# As the tests run: the stand-ins first on the paths, nothing from the machine's own desktop.
export PATH="$RA_BUILD_DIR/tests/fakes/bin:$PATH"
export LD_LIBRARY_PATH="$RA_BUILD_DIR/tests/fakes/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS XDG_SESSION_TYPE
export XDG_CURRENT_DESKTOP=Nimbra
# The test library follows the program through its debug lines, as the test harness has it.
export RA_DEBUG_LOG=${RA_DEBUG_LOG-1}
_bench_own_ns=""
if [ -z "${RA_NETNS_A:-}" ] || [ -z "${RA_NETNS_B:-}" ]; then
  _bench_own_ns=1
  bash "$root/tests/harness/fixture-netns.sh" start "$state/ns" > /dev/null
  . "$state/ns/netns.env"
fi
export RA_NETNS_A RA_NETNS_B RA_IP_A RA_IP_B
. "$root/tests/home/home-lib.sh"
. "$root/tests/controller/lib.sh"
# Everything left in the bench's own namespaces is the bench's (a process started there may have
# forked away from the pid the script holds).
_bench_cleanup() {
  _prog_cleanup
  if [ -n "$_bench_own_ns" ]; then
    local p
    for p in $(ip netns pids "$RA_NETNS_A" 2>/dev/null) $(ip netns pids "$RA_NETNS_B" 2>/dev/null); do
      kill "$p" 2>/dev/null || true
    done
    bash "$root/tests/harness/fixture-netns.sh" stop "$state/ns" > /dev/null 2>&1
  fi
  rm -rf "$state"
}
trap _bench_cleanup EXIT
trap 'exit 143' TERM INT

# ticks PID: the CPU clock ticks PID used so far (user and system, all its threads).
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# bench_session [ARGS...]: the harness "b" as the controlled side (Control, injecting; ARGS are
# more of its options) on the partner's display, the program started and connected to it by IP;
# the controller window in $view.
bench_session() {
  partner b --listen --answer control --inject --run-seconds 900 "$@"
  partner_wait b '^ready' 20
  start_program
  connect_to "$RA_IP_B"
  view=$(controller_window 30)
  partner_wait b '^session-start role=controlled mode=control' 20
}
