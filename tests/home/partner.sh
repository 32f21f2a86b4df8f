#!/usr/bin/env bash
# The connect box against a real partner: the program in one network namespace, the session
# harness listening in the other. Connect by IP reaches it; the user's cancel records "Canceled"
# without the offline text; a partner that never answers is abandoned after the 61st tick and
# recorded "Not answered" (at the program's own second a tick, a minute's wait).
. "$RA_SOURCE_DIR/tests/home/home-lib.sh"
prog_desktop
home_accept_agreement app
# home_partner NAME: a partner that takes its time to answer, listening in the other namespace.
home_partner() {
  local home; home=$(prog_home "$1")
  ip netns exec "$RA_NETNS_B" env HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime" \
    QT_QPA_PLATFORM=offscreen "$RA_BUILD_DIR/tools/session-harness/session-harness" --listen --answer-delay 600 \
    > "$PROG_WORK/$1.log" 2>&1 &
  _prog_pids+=($!)
  eval "PID_$1=$!"
  _home_listens() { ip netns exec "$RA_NETNS_B" ss -ltn | grep -q ':49214 '; }
  _prog_poll 20 _home_listens || fail "the partner does not listen"
}
home_partner partner
PROG_NS=$RA_NETNS_A
# home_open NAME: starts program NAME and types the partner's address into its connect box.
home_open() {
  prog_start "$1"
  win=$(prog_main_window "$1")
  prog_wait_log "$1" "ConnectionWidget initialized" 20
  home_click "$win" "$HOME_GIVE_HELP"
  prog_wait_log "$1" "Switching to Give Help view" 10
  home_type "$win" "$RA_IP_B"
}
home_open app

# Connect by IP: the request reaches the partner; the button counts.
home_click "$win" "$HOME_CONNECT"
prog_wait_log app 'Connect button: "Cancel (1s)"' 10
prog_wait_log partner "request peer=" 20
prog_wait_log app 'Connect button: "Cancel (3s)"' 10
prog_shot "$win" home_partner_pending
# The input is disabled while the request is pending: typing into it changes nothing.
home_click "$win" "$HOME_INPUT"
prog_type 7
prog_wait_log app 'Connect button: "Cancel (5s)"' 10
[ "$(home_log_count app 'Connect button: "Connect"')" = 0 ] || fail "the pending request's input took a key"

# The user's cancel: recorded "Canceled", no offline text.
home_click "$win" "$HOME_CONNECT"
prog_wait_log app 'Connect button: "Reconnect"' 10
_home_canceled() { [ "$(prog_sql app "select count(*) from connectrecoed where status='Canceled'")" = 1 ]; }
_prog_poll 10 _home_canceled || fail "no \"Canceled\" record: $(prog_sql app 'select * from connectrecoed')"
offline="Connection failed: the remote computer does not exist or is offline"
[ "$(home_log_count app "Status line: \"$offline\"")" = 0 ] || fail "the cancel showed the offline text"

prog_stop app
prog_stop partner

# No answer: every count from 1 to 60, then the time-out, recorded "Not answered".
home_partner silent
home_accept_agreement late
home_open late
home_click "$win" "$HOME_CONNECT"
prog_wait_log late "Status line: \"$offline\"" 120
for n in 1 2 30 59 60; do
  [ "$(home_log_count late "Connect button: \"Cancel (${n}s)\"")" = 1 ] || fail "the count never showed ${n}s"
done
[ "$(home_log_count late 'Connect button: "Cancel (61s)"')" = 0 ] || fail "the count went past 60"
_home_unanswered() { [ "$(prog_sql late "select count(*) from connectrecoed where status='Not answered'")" = 1 ]; }
_prog_poll 10 _home_unanswered || fail "no \"Not answered\" record: $(prog_sql late 'select * from connectrecoed')"
sleep 0.5
prog_shot "$win" home_partner_timed_out
echo "partner: ok"
