#!/usr/bin/env bash
# This computer's addresses on the Get Help page of the real program, in a network namespace, from
# the stand-in desktop network service: one is a label, three a list; other addresses of the same
# number replace the shown ones at the next reading (every 11 s), and the copy button copies what
# is shown. A loopback connection (a network manager may list "lo" as active) is never shown: with
# nothing else the page shows the interface's address, the one a partner reaches.
. "$RA_SOURCE_DIR/tests/home/home-lib.sh"
prog_desktop
home_accept_agreement app
PROG_NS=$RA_NETNS_A
home_addresses 127.0.0.1
prog_start app
win=$(prog_main_window app)
prog_wait_log app "Own addresses shown: QList(\"$RA_IP_A\")" 20
sleep 0.5
prog_shot "$win" home_addresses_loopback
_home_reaches() { ip netns exec "$RA_NETNS_B" bash -c "exec 3<>/dev/tcp/$RA_IP_A/49214" 2>/dev/null; }
_prog_poll 10 _home_reaches || fail "the partner cannot reach the shown $RA_IP_A on port 49214"
home_addresses 127.0.0.1 10.1.0.9
prog_wait_log app 'Own addresses shown: QList("10.1.0.9")' 20

home_addresses 10.1.0.7
prog_wait_log app 'Own addresses shown: QList("10.1.0.7")' 20
xy=($HOME_IP_ROW)
xdotool mousemove --window "$win" "${xy[0]}" "${xy[1]}"
sleep 0.5
prog_shot "$win" home_addresses_one
prog_click "$win" $((${xy[0]} + 15)) "${xy[1]}"   # the copy button right of the address
_home_copied() { [ "$(home_clipboard)" = "$1" ]; }
_prog_poll 10 _home_copied 10.1.0.7 || fail "copied '$(home_clipboard)' for one address"

home_addresses 10.1.0.7 10.2.0.7 10.3.0.7
prog_wait_log app 'Own addresses shown: QList("10.1.0.7", "10.2.0.7", "10.3.0.7")' 20
home_addresses 10.1.0.8 10.2.0.8 10.3.0.9
prog_wait_log app 'Own addresses shown: QList("10.1.0.8", "10.2.0.8", "10.3.0.9")' 20
xdotool mousemove --window "$win" "${xy[0]}" "${xy[1]}"
sleep 0.5
prog_shot "$win" home_addresses_three
prog_click "$win" $((${xy[0]} + 99)) "${xy[1]}"   # the copy button right of the list
_prog_poll 10 _home_copied 10.1.0.8 || fail "copied '$(home_clipboard)' for the list's first address"

# The newly shown address is refused as a target: it is this computer's own.
home_click "$win" "$HOME_GIVE_HELP"
home_type "$win" 10.3.0.9
home_click "$win" "$HOME_CONNECT"
prog_wait_log app 'Status line: "The computer is in remote session, please try later"' 10
echo "addresses: ok"
