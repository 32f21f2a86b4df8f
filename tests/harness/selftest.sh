#!/usr/bin/env bash
set -eu
case "$HOME" in /tmp/ra-test-home.*) ;; *) echo "HOME not isolated: $HOME"; exit 1 ;; esac
[ "$XDG_CONFIG_HOME" = "$HOME/.config" ] || { echo "XDG_CONFIG_HOME wrong"; exit 1; }
xdpyinfo >/dev/null || { echo "no display $DISPLAY"; exit 1; }
dbus-send --session --dest=org.freedesktop.DBus --print-reply / org.freedesktop.DBus.ListNames >/dev/null
DBUS_SESSION_BUS_ADDRESS=$DBUS_SYSTEM_BUS_ADDRESS \
  dbus-send --session --dest=org.freedesktop.DBus --print-reply / org.freedesktop.DBus.ListNames >/dev/null
[ "$DBUS_SESSION_BUS_ADDRESS" != "$DBUS_SYSTEM_BUS_ADDRESS" ] || { echo "one bus for both"; exit 1; }
echo "1 passed, 0 failed"
