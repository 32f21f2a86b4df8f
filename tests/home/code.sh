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
prog_click "$win" $((${xy[0]} + 101)) "${xy[1]}"   # the refresh button takes the copy button's place
_home_renewed() { grep -q "renewed its code to" "$HOME_SIGNALING_LOG"; }
_prog_poll 10 _home_renewed || fail "the refresh did not ask the service for a new code"
prog_wait_log old 'Code area: "Code expires in 10:00"' 10
[ "$(prog_ini old ConnectionMode/isforcedupdate)" = false ] || fail "isforcedupdate is not false after the renewal"
echo "code: ok"
