#!/usr/bin/env bash
# The connect box of the real program, typed and clicked through the X server: a table of inputs
# and what each press shows (the program's log of its alert tip, button and status line).
. "$RA_SOURCE_DIR/tests/home/home-lib.sh"
prog_desktop
# Codes are issued 700 s old: the first connection by code waits for the renewal of its own.
home_signaling_server --code-age 700
home_addresses 10.1.0.7
home_accept_agreement app
prog_start app
win=$(prog_main_window app)
prog_wait_log app "ConnectionWidget initialized" 20
home_click "$win" "$HOME_GIVE_HELP"
prog_wait_log app "Switching to Give Help view" 10

wrong="It is wrong, please check and enter again"
busy="The computer is in remote session, please try later"
# input | what the press must log | what it must not log
while IFS='|' read -r input expect refuse; do
  before=$(wc -l < "$PROG_WORK/app.log")
  home_type "$win" "$input"
  home_click "$win" "$HOME_CONNECT"
  _home_new() { tail -n +"$((before + 1))" "$PROG_WORK/app.log" | grep -q -- "$1"; }
  _prog_poll 10 _home_new "$expect" || fail "'$input': no '$expect'"
  sleep 0.5
  if [ -n "$refuse" ] && tail -n +"$((before + 1))" "$PROG_WORK/app.log" | grep -q -- "$refuse"; then
    fail "'$input': '$refuse' was logged"
  fi
done <<TABLE
|Showing alert message: "Enter IP address or security code"|Cancel (
1.2.3|Showing alert message: "$wrong"|Cancel (
abc|Showing alert message: "$wrong"|Cancel (
12345678901|Showing alert message: "$wrong"|Cancel (
::1|Showing alert message: "Enter an IPv4 address"|Cancel (
127.0.0.1|Status line: "$busy"|Cancel (
0.0.0.0|Status line: "$busy"|Cancel (
10.1.0.7|Status line: "$busy"|Cancel (
TABLE
prog_shot "$win" home_connectbox_own_address_refused

# Signed out, ten digits read "Sign In" with the hint: pressing it starts the account's sign-in
# (the stand-in account signs in on that call).
signin='Status line: "Sign in Velmo ID and then connect by security code"'
hints=$(home_log_count app "$signin")
home_type "$win" 1234567890
home_wait_count app "$signin" $((hints + 1)) 10
prog_shot "$win" home_connectbox_sign_in
prog_clear_calls
home_click "$win" "$HOME_CONNECT"
_home_login_called() { home_calls | grep -q '"member":"Login"'; }
_prog_poll 10 _home_login_called || fail "Sign In did not ask the account service to sign in"

# Signed in with an expired own code: the press renews it first, then asks for the partner's code
# (the one typed); with the renewed code the next press, Enter in the box this time, asks at once.
prog_wait_log app 'Code area: "Code expired, refresh it to get a new one"' 30
home_type "$win" 1234567891
home_click "$win" "$HOME_CONNECT"
prog_wait_log app 'Connect button: "Cancel (1s)"' 10
_home_asked() { grep -q "asked for $1" "$HOME_SIGNALING_LOG"; }
_prog_poll 20 _home_asked 1234567891 || fail "the code request did not reach the signaling service"
grep -o "renewed its code\|asked for 1234567891" "$HOME_SIGNALING_LOG" | head -2 | tr '\n' '|' | grep -qx 'renewed its code|asked for 1234567891|' \
  || fail "the request did not wait for the renewal: $(cat "$HOME_SIGNALING_LOG")"
prog_wait_log app 'Code area: "Code expires in 10:00"' 10
home_type "$win" 1234567892
prog_key Return
_prog_poll 20 _home_asked 1234567892 || fail "the second code request did not reach the signaling service"
[ "$(grep -c "renewed its code" "$HOME_SIGNALING_LOG")" = 1 ] || fail "a valid own code was renewed again"
echo "connectbox: ok"
