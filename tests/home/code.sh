#!/usr/bin/env bash
# This computer's identification code on the Get Help page of the real program, from the stand-in
# signaling service: shown with its countdown once signed in, copied without its spaces, expired
# when issued 700 s ago with a refresh that gets a new one, and the sign-in link once signed out.
. "$RA_SOURCE_DIR/tests/home/home-lib.sh"
prog_desktop
home_signaling_server
home_accept_agreement app
prog_start app
win=$(prog_main_window app)
prog_wait_log app 'Code area: " Sign in Velmo ID  and get security code"\|Code area: "<a href=\\"Sign in Velmo ID' 20
home_sign_in
prog_wait_log app 'Code area: "Code expires in 10:00"\|Code area: "Code expires in 09:59"' 30
prog_wait_log app 'Code area: "Code expires in 09:58"' 10
code=$(sed -n 's/.*signed in as tester with code \([0-9]*\).*/\1/p' "$HOME_SIGNALING_LOG" | tail -1)
[ ${#code} = 10 ] || fail "no code issued by the service"
xy=($HOME_CODE_ROW)
xdotool mousemove --window "$win" "${xy[0]}" "${xy[1]}"
sleep 0.5
prog_shot "$win" home_code_shown
prog_click "$win" $((${xy[0]} + 101)) "${xy[1]}"   # the copy button right of the code
_home_copied() { [ "$(home_clipboard)" = "$code" ]; }
_prog_poll 10 _home_copied || fail "the copy button copied '$(home_clipboard)', not the code $code"

home_sign_out
prog_wait_log app 'Code area: "<a href=\\"Sign in Velmo ID' 10
prog_stop app

# A code issued 700 s ago: expired at once; the refresh button gets a new one.
home_signaling_server --code-age 700
home_accept_agreement old
prog_start old
win=$(prog_main_window old)
prog_wait_log old "ConnectionWidget initialized" 20
home_sign_in
prog_wait_log old 'Code area: "Code expired, refresh it to get a new one"' 30
[ "$(home_log_count old 'Code area: "Code expires in')" = 0 ] || fail "the expired code counted down"
sleep 0.5
prog_shot "$win" home_code_expired

# A connection by code waits for the renewal of the expired own code, which cannot be asked for
# while the network reaches only the local net; a change of the box's text drops that wait, so the
# renewal that follows connects nowhere.
_home_control SetNetworkState 60
prog_wait_log old 'Code area: "Network error - Failed to get security code"' 10
home_click "$win" "$HOME_GIVE_HELP"
home_type "$win" 1234567893
home_click "$win" "$HOME_CONNECT"
prog_wait_log old "Own code expired: the connection waits for its renewal" 10
home_type "$win" 1234567894
_home_control SetNetworkState 70
home_wait_count old 'Code area: "Code expired, refresh it to get a new one"' 2 30
home_click "$win" "$HOME_GET_HELP"
prog_click "$win" $((${xy[0]} + 101)) "${xy[1]}"   # the refresh button takes the copy button's place
_home_renewed() { grep -q "renewed its code to" "$HOME_SIGNALING_LOG"; }
_prog_poll 10 _home_renewed || fail "the refresh did not ask the service for a new code"
prog_wait_log old 'Code area: "Code expires in 10:00"' 10
sleep 2
! grep -q "asked for" "$HOME_SIGNALING_LOG" || fail "the renewal connected after the box's text changed"
[ "$(prog_ini old ConnectionMode/isforcedupdate)" = false ] || fail "isforcedupdate is not false after the renewal"
echo "code: ok"
