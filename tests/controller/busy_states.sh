#!/usr/bin/env bash
# A third computer asks while the program holds a request or a session, in each state that holds
# one: connecting (the partner's sign-in answer not come), controller with video, controller
# broken, the request dialog up, controlled. Each time the state answers it busy, and nothing of a
# session starts for it: no answer but busy, no request check, no dialog, no peer connection.
. "$RA_SOURCE_DIR/tests/home/home-lib.sh"
. "$RA_SOURCE_DIR/tests/controller/lib.sh"
. "$RA_SOURCE_DIR/tests/controlled/lib.sh"

colour='#7050c0'
. "$RA_SOURCE_DIR/tests/harness/third-netns.sh"
extra_ns=()
trap 'partner_link up 2>/dev/null || true; [ -n "${PID_b:-}" ] && kill -CONT "$PID_b" 2>/dev/null; for ns in "${extra_ns[@]}"; do ip netns del "$ns" 2>/dev/null; done; _prog_cleanup || exit 1' EXIT
add_third_netns "$RA_NETNS_A"

asks=0
# third_asks STATE: a harness on the third computer asks the program for a session.
third_asks() {
  local state=$1 name peers dialogs
  asks=$((asks + 1)); name=c$asks
  peers=$(prog_log_count app 'Creating peer connection')
  dialogs=$(prog_log_count app '-> incoming dialog')
  RA_NETNS_B=$RA_NETNS_C partner "$name" --connect-ip "$RA_IP_BC" --run-seconds 60
  partner_wait "$name" '^error The computer is in remote session' 30
  prog_wait_log app "answered busy: \"state $state\"" 5
  prog_stop "$name"
  grep -E '^(answer|session-start)' "$PROG_WORK/$name.log" && fail "[$state] the third computer got more than busy"
  _prog_log_has app "Session state $state -> incoming check" && fail "[$state] the request was checked"
  [ "$(prog_log_count app 'Creating peer connection')" = "$peers" ] || fail "[$state] a peer connection was made"
  [ "$(prog_log_count app '-> incoming dialog')" = "$dialogs" ] || fail "[$state] a request dialog opened"
  echo "busy in state $state"
}

# --- as controller ---------------------------------------------------------------------------------
prog_desktop
partner_display "$colour"
partner b --listen --answer control --run-seconds 300
partner_wait b '^ready' 20
start_program
# Connecting: the partner's computer takes the connection but its program does not answer yet.
kill -STOP "$PID_b"
connect_to "$RA_IP_B"
prog_wait_log app 'Session state idle -> outgoing pending (connecting)' 20
third_asks 'outgoing pending'
kill -CONT "$PID_b"

view=$(controller_window 30)
wait_for_colour "$view" "$colour" 20 "$PROG_ART/controller-busy-states-video.png"
prog_wait_log app 'Session state controller loading -> controller video' 10
third_asks 'controller video'

partner_link down
prog_wait_log app 'Session state controller video -> controller broken' 40
third_asks 'controller broken'
_prog_viewable "$view" || fail "the controller window went with the third computer's request"
partner_link up

# --- as controlled ---------------------------------------------------------------------------------
prog_stop app
prog_stop b
start_program
partner b2 --connect-ip "$RA_IP_A" --run-seconds 120
dlg=$(ctl_dialog "Remote Connection Request" 30)
prog_wait_log app 'Session state incoming check -> incoming dialog' 5
CTL_PROG=app ctl_dialog_mode "$dlg" control
third_asks 'incoming dialog'
_ctl_find_dialog "Remote Connection Request" >/dev/null || fail "the busy answer closed the request dialog"
ctl_dialog_button "$dlg" 3 2
prog_wait_log app 'Session state incoming dialog -> controlled' 10
partner_wait b2 '^session-start role=controller' 30
third_asks 'controlled'
echo PASS
