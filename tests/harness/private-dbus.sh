#!/usr/bin/env bash
# Runs a command on two D-Bus daemons of its own, as its session and system bus: for a test whose
# program owns names that other tests claim, or answers signals that other tests' stand-ins send,
# on the buses the suite shares.
#   private-dbus.sh COMMAND...
set -u
here=$(cd "$(dirname "$0")" && pwd)
state=$(mktemp -d /tmp/ra-private-dbus.XXXXXX)
trap 'bash "$here/fixture-dbus.sh" stop "$state" > /dev/null 2>&1; rm -rf "$state"' EXIT
env=$(bash "$here/fixture-dbus.sh" start "$state") || { echo "private-dbus.sh: no D-Bus daemons" >&2; exit 1; }
while IFS= read -r line; do
  [ -n "$line" ] && export "${line?}"
done <<< "$env"
"$@"
