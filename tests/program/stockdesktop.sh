#!/usr/bin/env bash
# A stock desktop, without the file manager package: whether the file manager can paste copied
# files is asked once, and nothing waits for the answer. A start whose package query hangs reaches
# its event loop before the query's own 5 s bound ends it; with Debian's own apt (it prints nothing
# for a package it does not know) a Control session's clipboard changes run no query again, and
# copied files are not offered.
. "$RA_SOURCE_DIR/tests/controlled/lib.sh"
prog_desktop

# --- a query that never answers: the start does not wait for it ---------------------------------
FAKE_APT_DELAY=60 FAKE_APT_CALLS=$PROG_WORK/slow-apt-calls prog_start slow
prog_main_window slow 30 >/dev/null
prog_wait_log slow "Failed to get file manager version - timeout" 30
loop=$(grep -n "Starting application event loop" "$PROG_WORK/slow.log" | head -n1 | cut -d: -f1)
gaveup=$(grep -n "Failed to get file manager version - timeout" "$PROG_WORK/slow.log" | head -n1 | cut -d: -f1)
[ -n "$loop" ] && [ "$loop" -lt "$gaveup" ] || fail "the start waited for the package query (event loop at line ${loop:-none}, query ended at line $gaveup)"
prog_stop slow

# --- Debian's apt, each run recorded; the stand-in is off the search path -----------------------
real_apt=$(PATH=${PATH#"$RA_FAKES_BIN_DIR":} command -v apt) || fail "no apt on this machine"
bin=$PROG_WORK/stock-bin
mkdir -p "$bin"
cat > "$bin/apt" <<EOF
#!/bin/sh
echo "\$*" >> "$PROG_WORK/apt-calls"
exec "$real_apt" "\$@"
EOF
chmod +x "$bin/apt"
PATH=$bin:${PATH#"$RA_FAKES_BIN_DIR":} ctl_program
prog_wait_log ctl "No file manager package known\|Failed to get file manager version" 30
ctl_harness h
ctl_allow h control
hwait h '^first-frame' 40

# Two copies during the session: each is turned down at once, neither asks the package manager.
for i in 1 2; do
  printf 'copied text %s' "$i" | xclip -selection clipboard -i
  prog_wait_log_count ctl "Current system does not support file transfer" "$i" 10
done
[ "$(wc -l < "$PROG_WORK/apt-calls")" = 1 ] || fail "apt ran $(wc -l < "$PROG_WORK/apt-calls") times: $(cat "$PROG_WORK/apt-calls")"
[ "$(cat "$PROG_WORK/apt-calls")" = "policy orlet-file-manager" ] || fail "apt was asked: $(cat "$PROG_WORK/apt-calls")"
hsay h close
hwait h '^session-end' 20
echo "stockdesktop: ok"
