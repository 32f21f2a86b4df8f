#!/usr/bin/env bash
# CTest fixture: two private D-Bus daemons, one as the session bus and one standing in for the
# system bus (DBUS_SYSTEM_BUS_ADDRESS), both on sockets in the state folder.
set -eu
action=$1 state=$2
mkdir -p "$state"
here=$(cd "$(dirname "$0")" && pwd)
case $action in
start)
  "$0" stop "$state" || true
  : > "$state/dbus.env"
  for bus in session system; do
    dir=$(mktemp -d /tmp/ra-dbus-$bus.XXXXXX)
    sed "s|@SOCKET_DIR@|$dir|" "$here/dbus-bus.conf.in" > "$state/dbus-$bus.conf"
    out=$(dbus-daemon --config-file="$state/dbus-$bus.conf" --fork --print-address=1 --print-pid=1)
    addr=$(echo "$out" | sed -n 1p) pid=$(echo "$out" | sed -n 2p)
    echo "$pid" >> "$state/dbus.pids"
    echo "$dir" >> "$state/dbus.dirs"
    var=DBUS_SESSION_BUS_ADDRESS
    [ $bus = system ] && var=DBUS_SYSTEM_BUS_ADDRESS
    echo "$var=$addr" >> "$state/dbus.env"
  done
  cat "$state/dbus.env" ;;
stop)
  if [ -f "$state/dbus.pids" ]; then
    while read -r pid; do kill "$pid" 2>/dev/null || true; done < "$state/dbus.pids"
  fi
  if [ -f "$state/dbus.dirs" ]; then
    while read -r d; do rm -rf "$d"; done < "$state/dbus.dirs"
  fi
  rm -f "$state/dbus.pids" "$state/dbus.dirs" "$state/dbus.env" ;;
esac
