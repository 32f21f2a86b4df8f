#!/usr/bin/env bash
# Two computers that can reach the signaling service, a TURN server and each other's LAN port but
# have no path for a peer connection (the TURN server refuses the credentials the service hands
# out): a session B allows shows A no picture. After A's 15 s wait both sides end it: B's tool bar
# goes and B takes the next request as a free computer, A is back at its main window once the
# no-data page is confirmed, each side with one record for the session. A's log names the TURN
# server that refused, never the password. By code, then by IP address.
. "$RA_SOURCE_DIR/tests/e2e/lib.sh"
. "$RA_SOURCE_DIR/tests/harness/no-path.sh"
CONTROLLER=a
pids=()
e2e_exit_hooks+=('kill "${pids[@]}" 2>/dev/null')
no_path_link nopath

# The TURN server knows the user "ra" by another password than the one the service hands out.
turn=turn:$RA_IP_PS:3478 password=wrong-turn-secret
ip netns exec "$RA_NETNS_PM" turnserver -n --listening-ip="$RA_IP_PS" --relay-ip="$RA_IP_PS" --listening-port=3478 \
  --lt-cred-mech --user=ra:right-turn-secret --realm=ra.test --no-tls --no-dtls --no-cli --simple-log \
  --log-file=stdout --userdb="$PROG_WORK/turndb" --pidfile="$PROG_WORK/turnserver.pid" > "$PROG_WORK/turnserver.log" 2>&1 &
pids+=($!)
prog_wait_log turnserver 'Total General servers' 20
RA_NETNS_B=$RA_NETNS_PM RA_IP_B=$RA_IP_PS e2e_signaling --ice-url "$turn" --ice-username ra --ice-password "$password"
no_path_relay 49214
RA_NETNS_A=$RA_NETNS_PA RA_IP_A=$RA_IP_PA RA_NETNS_B=$RA_NETNS_PB RA_IP_B=$RA_IP_PB
e2e_pair
e2e_sign_in a alice 1001
e2e_sign_in b bob 1002
home_wait_count signaling 'signed in as' 2 30
e2e_step "both programs signed in; between them only the middle's services"

statuses() { e2e_records "$1" | cut -d'|' -f1 | paste -sd' '; }
_statuses_are() { [ "$(statuses "$1")" = "$2" ]; }
expect_statuses() { _prog_poll 10 _statuses_are "$1" "$2" || fail "$1's records: '$(statuses "$1")', not '$2'"; }
_no_bar() { ! on b _prog_find_window b 196 40 >/dev/null; }

# no_picture TARGET BUTTONS HOW N: A asks B for TARGET, B allows (button BUTTONS - 1 of BUTTONS);
# no picture comes, and after the no-data page both sides are idle. N: the sessions so far.
no_picture() {
  local dlg view
  e2e_connect a "$1"
  dlg=$(on b ctl_dialog "Remote Connection Request" 30)
  CTL_PROG=b on b ctl_dialog_mode "$dlg" control
  e2e_idle_mark a
  e2e_idle_mark b
  on b ctl_dialog_button "$dlg" "$2" $(($2 - 1))
  home_wait_count b 'Session state .* -> controlled' "$4" 20
  view=$(on a controller_window 30)
  e2e_step "$3: B allowed; A waits for a picture that has no way to come"
  home_wait_count a 'Showing the no-data page' "$4" 40
  e2e_idle a 20
  e2e_idle b 20
  _prog_poll 10 _no_bar || fail "B's tool bar stayed after A's wait ended the session $3"
  on b notice_wait "Connection ended" 10
  e2e_step "$3: A shows the no-data page; B's session has ended"
  on a click_nodata_confirm "$view"
  on a prog_wait_hidden "$view" 20
  on a prog_wait_viewable "$WIN_a" 20
  e2e_step "$3: A confirmed and is back at its main window"
  [ "$(home_log_count a "ICE server $turn")" -eq "$4" ] || fail "A's log names the TURN server other than once a session"
}

code=$(e2e_code b)
no_picture "$code" 2 "by code" 1
grep -q "ICE server $turn.*gave no candidate: 401" "$PROG_WORK/a.log" || fail "A's log does not name the TURN server's refusal"
expect_statuses a "Connected"
expect_statuses b "Connected"

no_picture "$RA_IP_PS" 3 "by IP address" 2
expect_statuses a "Connected Connected"
expect_statuses b "Connected Connected"
! grep -q -- "$password" "$PROG_WORK/a.log" "$PROG_WORK/b.log" || fail "a log holds the TURN password"

# B is free (after the session by code, the request by IP address asked its user): the next
# request asks its user again.
e2e_connect a "$RA_IP_PS"
dlg=$(on b ctl_dialog "Remote Connection Request" 30)
e2e_step "A's next request asks B's user"
echo PASS
