#!/usr/bin/env bash
# The program's command line and its first start in a fresh HOME (run through the test harness).
set -euo pipefail
prog=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$("$prog" --version)" = "velmo-remote-assistance 6.0.18" ] || fail "--version"
"$prog" --help | grep -q -- "--version" || fail "--help"
if "$prog" --no-such-option >/dev/null 2>&1; then fail "an unknown option must fail"; fi

# An unknown first argument ends the program with its help, but only after the main window has
# been built, which writes the settings defaults.
conf=$HOME/.local/share/nimbra/velmo-remote-assistance/conf
set +e; "$prog" x >/dev/null 2>&1; rc=$?; set -e
[ $rc = 1 ] || fail "an unknown first argument must exit 1, got $rc"
ini=$conf/remote.ini
[ -f "$ini" ] || fail "remote.ini was not written"
[ "$(grep -c '^[A-Za-z]*=' "$ini")" = 20 ] || fail "remote.ini does not hold 20 keys"
[ "$(stat -c %a "$ini")" = 600 ] || fail "remote.ini is not 0600"
[ "$(stat -c %a "$conf")" = 700 ] || fail "conf is not 0700"

# A restart keeps what is there and brings back only what is missing.
sed -i -e '/^allowSendFile=/d' -e 's/^port=.*/port=50000/' "$ini"
"$prog" x >/dev/null 2>&1 || true
grep -qx 'port=50000' "$ini" || fail "an existing value was overwritten"
grep -qx 'allowSendFile=false' "$ini" || fail "a missing key did not come back"
echo "program: ok"
