#!/usr/bin/env bash
# A log-out or shutdown during a session: SIGTERM to either program ends the session as Close
# does. The partner shows the session's normal end (A its end countdown, B "Connection ended"),
# never the break; each side keeps one "Connected" record of it; the paste of a big file from B
# to A that the end cuts leaves nothing in A's paste folder; and the program that got the
# signal has quit (status 0) within 5 s.
. "$RA_SOURCE_DIR/tests/e2e/lib.sh"
CONTROLLER=a

e2e_desktops
# B's user lets its files go to the partner.
prog_set_ini b SafeMode/allowSendFile true
e2e_start a
e2e_start b
on a home_addresses "$RA_IP_A"
on b home_addresses "$RA_IP_B"

big=$PROG_WORK/b-files/big
mkdir -p "$big"
truncate -s 2G "$big/huge.bin"
paste=$(prog_home a)/Desktop/from-b
leftovers() { find "$paste" -mindepth 1 -not -type d 2>/dev/null; }
_clean() { [ -z "$(leftovers)" ]; }
partial_size() { stat -c %s "$(find "$paste" -name '.partial-*' 2>/dev/null | head -n 1)" 2>/dev/null || echo 0; }
_grows() { [ "$(partial_size)" -gt 0 ]; }

# session_with_paste: a session by IP address, A controlling B, in which A is pasting the big
# file B's user copied (a file manager's copy on B, its paste on A).
session_with_paste() {
  local n; n=$(home_log_count a 'Copy message: .*hadcpfiles true')
  e2e_session
  printf 'file://%s\r\n' "$big" > "$PROG_WORK/uri-list"
  on b xclip -quiet -selection clipboard -t text/uri-list -i "$PROG_WORK/uri-list" > /dev/null 2>&1 &
  _prog_pids+=($!)
  home_wait_count a 'Copy message: .*hadcpfiles true' $((n + 1)) 20
  mkdir -p "$paste"
  printf 'file://%s' "$paste" > "$PROG_WORK/marker"
  on a xclip -quiet -selection clipboard -t velmo/remote-copied-files -i "$PROG_WORK/marker" > /dev/null 2>&1 &
  _prog_pids+=($!)
  poll_for 30 _grows || fail "no bytes of B's big file arrived on A"
  e2e_step "A sees B's screen and is pasting B's big file"
}

# terminated NAME: SIGTERM to NAME's program; it quits as its Exit does, within 5 s.
terminated() {
  local pid; eval "pid=\$PID_$1"
  kill -TERM "$pid"
  prog_wait_exit "$1" 5
  [ "$PROG_RC" = 0 ] || fail "$1 ended with status $PROG_RC after SIGTERM, not as its Exit"
  prog_wait_log "$1" 'Signal 15 received: quitting' 1
}
broken() { home_log_count "$1" 'Session ended: broken off\|-> controller broken\|Showing the disconnected page'; }

# --- SIGTERM to B, the controlled side ------------------------------------------------------------
session_with_paste
terminated b
e2e_step "B got SIGTERM and quit"
home_wait_count a 'Session state .* -> end countdown' 1 20
home_wait_count a 'Session ended: closed' 1 20
[ "$(broken a)" = 0 ] || fail "A took B's SIGTERM for a break"
poll_for 20 _clean || fail "the cut paste left in A's paste folder: $(leftovers)"
e2e_step "A counts its end down; nothing of the paste is left"
expect_statuses a "Connected"
expect_statuses b "Connected"
on a prog_wait_viewable "$WIN_a" 30

# --- SIGTERM to A, the controller -----------------------------------------------------------------
started=$(home_log_count b 'main server start successfully')
on b prog_start b
WIN_b=$(on b prog_main_window b 30)
home_wait_count b 'main server start successfully' $((started + 1)) 30
ended=$(home_log_count b 'Session ended: closed') broken_b=$(broken b)
session_with_paste
on b prog_clear_calls
terminated a
e2e_step "A got SIGTERM and quit"
home_wait_count b 'Session ended: closed' $((ended + 1)) 20
on b notice_wait "Connection ended" 10
[ "$(broken b)" = "$broken_b" ] || fail "B took A's SIGTERM for a break"
poll_for 20 _clean || fail "the cut paste left in A's paste folder: $(leftovers)"
e2e_step "B's session ended as closed; nothing of A's paste is left"
expect_statuses a "Connected Connected"
expect_statuses b "Connected Connected"
echo PASS
