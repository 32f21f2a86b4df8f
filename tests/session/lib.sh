# Helpers for end-to-end session tests: two harness peers, each in its own network namespace with
# its own HOME, Xvfb display and buses. Sourced by the test scripts.
set -u
HARNESS=${RA_BUILD_DIR:?}/tools/session-harness/session-harness
work=$HOME
pids=()
extra_ns=()
exit_hooks=()  # commands cleanup runs first, e.g. to undo a change to the fixture's namespaces
peer_env=()   # extra VAR=value settings for every peer started after they are set
peer_stdin=    # a file or pipe the next peers read their standard input from (default none)

cleanup() {
  for hook in "${exit_hooks[@]}"; do eval "$hook" || true; done
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  for ns in "${extra_ns[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
  # Under the sanitizers (scripts/test.sh --sanitize) a report in any peer fails the test.
  if { [ "${RA_SANITIZE:-0}" = 1 ] || [ "${RA_TSAN:-0}" = 1 ]; } &&
     grep -l -E 'ERROR: (Address|Leak)Sanitizer|runtime error:|WARNING: ThreadSanitizer' "$work"/*.err 2>/dev/null; then
    grep -h -A30 -E 'ERROR: (Address|Leak)Sanitizer|runtime error:|WARNING: ThreadSanitizer' "$work"/*.err | head -n 80
    echo "FAIL: a sanitizer report in the files above"
    return 1
  fi
  return 0
}
trap "cleanup || exit 1" EXIT

# On failure the peers' output is kept in <build>/test-logs/<script>/ for a look afterwards.
fail() {
  echo "FAIL: $*"
  for f in "$work"/*.log; do echo "--- $f"; tail -n 40 "$f"; done
  local keep=$RA_BUILD_DIR/test-logs/$(basename "$0" .sh)
  rm -rf "$keep"; mkdir -p "$keep"; cp "$work"/*.log "$work"/*.err "$keep"/ 2>/dev/null
  echo "logs kept in $keep"
  exit 1
}

# start_display NAME COLOUR: an Xvfb of 1920x1080 whose root window shows COLOUR; sets DISPLAY_<NAME>.
start_display() {
  local name=$1 colour=$2 fd_file=$work/xvfb-$1.num
  exec 5> "$fd_file"
  Xvfb -displayfd 5 -screen 0 1920x1080x24 -noreset -nolisten tcp -ac > "$work/xvfb-$name.log" 2>&1 &
  pids+=($!)
  exec 5>&-
  local n=""
  for _ in $(seq 100); do
    n=$(tr -dc 0-9 < "$fd_file")
    [ -n "$n" ] && DISPLAY=:$n xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  [ -n "$n" ] || fail "Xvfb $name did not start"
  DISPLAY=:$n xsetroot -solid "$colour"
  eval "DISPLAY_$name=:$n"
}

# peer NAME NETNS DISPLAY ARGS...: starts a harness in NETNS with its own HOME; output in NAME.log.
peer() {
  local name=$1 ns=$2 display=$3; shift 3
  local home=$work/home-$name
  mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/runtime"
  chmod 700 "$home/runtime"
  # A peer of this name still on its way out would go on writing into the new one's log.
  local previous; eval "previous=\${PID_$name:-}"
  if [ -n "$previous" ]; then
    for _ in $(seq 100); do kill -0 "$previous" 2>/dev/null || break; sleep 0.1; done
    kill "$previous" 2>/dev/null || true; wait "$previous" 2>/dev/null || true
  fi
  # Emptied here, not by the background job's redirection: a wait_for right after this call
  # must never read the previous run's lines.
  : > "$work/$name.log"; : > "$work/$name.err"
  ip netns exec "$ns" env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime" DISPLAY="$display" \
    WEBRTC_CONNECT="${WEBRTC_CONNECT:-stun:127.0.0.1:3478}" "${peer_env[@]}" \
    QT_QPA_PLATFORM=$([ -n "$display" ] && echo xcb || echo offscreen) \
    "$HARNESS" "$@" < "${peer_stdin:-/dev/null}" > "$work/$name.log" 2>"$work/$name.err" &
  pids+=($!)
  eval "PID_$name=$!"
}

# wait_for NAME PATTERN SECONDS: waits until NAME.log (or NAME itself when it has an
# extension, e.g. b.err) has a line matching PATTERN.
wait_for() {
  local name=$1 pattern=$2 seconds=$3 file=$work/$1.log
  [[ $name == *.* ]] && file=$work/$name
  for _ in $(seq $((seconds * 10))); do
    grep -q -- "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "$name: no line matching '$pattern' within ${seconds}s"
}

count() { grep -c -- "$2" "$work/$1.log" 2>/dev/null || true; }

# wait_count NAME PATTERN N SECONDS: waits until NAME.log has at least N lines matching PATTERN.
wait_count() {
  for _ in $(seq $(($4 * 10))); do
    [ "$(count "$1" "$2")" -ge "$3" ] && return 0
    sleep 0.1
  done
  fail "$1: fewer than $3 lines matching '$2' within $4 s"
}

# pixel PNG X Y: the colour at (X, Y) as "r,g,b".
pixel() {
  convert "$1" -format '%[fx:int(255*p{'"$2,$3"'}.r)],%[fx:int(255*p{'"$2,$3"'}.g)],%[fx:int(255*p{'"$2,$3"'}.b)]' info:
}

. "$RA_SOURCE_DIR/tests/harness/third-netns.sh"

# in_order FILE FIRST SECOND: FILE has a line matching FIRST and no line matching SECOND before it.
in_order() {
  awk -v a="$2" -v b="$3" '$0 ~ b && !seen { bad = 1 } $0 ~ a { seen = 1 } END { exit !(seen && !bad) }' "$1"
}

# listing DIR: every entry with its kind, then the sha256 of every file, in a fixed order.
listing() {
  (cd "$1" && find . -mindepth 1 -printf '%y %p\n' | LC_ALL=C sort &&
    find . -type f -print0 | LC_ALL=C sort -z | xargs -0r sha256sum)
}
# until_same SRC DST SECONDS: waits until DST lists exactly as SRC.
until_same() {
  for _ in $(seq $(($3 * 5))); do
    [ -d "$2" ] && [ "$(listing "$1")" = "$(listing "$2")" ] && return 0
    sleep 0.2
  done
  diff <(listing "$1") <(listing "$2") | head -n 20
  fail "$2 did not arrive identical to $1 within $3 s"
}
