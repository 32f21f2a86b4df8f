#!/usr/bin/env bash
# Runs one test command with a fresh HOME and XDG folders and the environment of the fixtures it
# requires (RA_FIXTURES, comma-separated). The temporary HOME is removed afterwards.
set -u
state=${RA_TEST_STATE_DIR:?run through ctest}

home=$(mktemp -d /tmp/ra-test-home.XXXXXX)
chmod 700 "$home"
trap 'rm -rf "$home"' EXIT
export HOME=$home
export XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache
export XDG_RUNTIME_DIR=$home/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$home/Desktop"
chmod 700 "$XDG_RUNTIME_DIR"

# Nothing leaks in from the machine: no display, bus or desktop unless a fixture brings one.
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS XDG_SESSION_TYPE
export QT_QPA_PLATFORM=offscreen
export XDG_CURRENT_DESKTOP=Nimbra
# The tests follow the programs through their debug lines, unless a test asks for the default.
export RA_DEBUG_LOG=${RA_DEBUG_LOG-1}

# Stand-ins built by the tests (fake programs, the event-log library stub) come first.
export PATH="${RA_FAKES_BIN_DIR:-}:$PATH"
export LD_LIBRARY_PATH="${RA_FAKES_LIB_DIR:-}${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

IFS=',' read -r -a fixtures <<< "${RA_FIXTURES:-}"
for f in "${fixtures[@]}"; do
  [ -n "$f" ] || continue
  env_file="$state/$f.env"
  if [ -f "$env_file" ]; then
    set -a; . "$env_file"; set +a
  elif [ -f "${RA_SOURCE_DIR:-}/tests/harness/fixture-${f%%_*}.sh" ]; then
    echo "run-test: fixture '$f' is not running ($env_file missing)" >&2
    exit 1
  fi
done
[ -n "${DISPLAY:-}" ] && export QT_QPA_PLATFORM=xcb

cd "$home"
"$@"
