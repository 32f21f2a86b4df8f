#!/usr/bin/env bash
# The real program as the controlled computer whose session broke off, against a process at the
# partner's own address that asks and takes its request back at once, three times: withdrawals
# are nobody's refusal, so the broken session's controller is still let in without the dialog in
# its window. Three requests its user declines still get that address refused without asking.
set -u
. "$RA_SOURCE_DIR/tests/controlled/lib.sh"
PROBE=$RA_BUILD_DIR/tools/lan-probe/lan-probe
prog_desktop
ctl_program
ctl_watch_input
trap 'ip -n "$RA_NETNS_A" link set "$(ctl_veth_a)" up 2>/dev/null; _prog_cleanup || exit 1' EXIT
SIGNIN='{"signal":0,"ack":0,"data":{"version":"1.1.0"}}'
REQUEST='{"signal":3,"ack":0,"data":{"msg":0,"ack":0,"msgtype":0,"mode":1,"version":"1.1.0","bIsControlMode":true,"reconnect":true,"sendChat":true,"state":3,"password":"","NickName":"stranger"}}'
# probe NAME ARGS...: a raw LAN client at the partner's address; its lines in $PROG_WORK/NAME.log.
probe() {
  local name=$1; shift
  ip netns exec "$RA_NETNS_A" "$PROBE" --url "ws://$RA_IP_B:49214" "$@" > "$PROG_WORK/$name.log" 2>&1 &
  _prog_pids+=($!)
}
ctl_harness h

ctl_broken_session h control 1 1
# A second process at the partner's address asks and withdraws as soon as the dialog is up.
ctl_harness w
for k in 1 2 3; do
  hsay w "connect reconnect control"
  ctl_dialog "Remote Connection Request" >/dev/null
  hsay w cancel
  prog_wait_log_count ctl 'Session state incoming dialog -> idle .request withdrawn.' "$k" 20
  sleep 1
done
hsay w quit
prog_wait_log w '^exit' 10
ctl_no_dialog "Remote Connection Request" || fail "a withdrawn request's dialog stayed"
_prog_log_has ctl 'refused 3 times within a minute' && fail "withdrawn requests counted as refusals"
ctl_unasked_reconnect h control 1 arrived 2 2
echo "three withdrawn requests leave the controller its reconnect: ok"

# Three declined dialogs from one address: the fourth request is refused without asking.
for k in 1 2 3; do
  sleep 1
  probe "declined$k" --send "$SIGNIN" --send "$REQUEST" --hold 20
  dlg=$(ctl_dialog "Remote Connection Request")
  ctl_dialog_button "$dlg" 3 1
  prog_wait_log "declined$k" '^received .*"ack": 3' 10
done
probe declined4 --send "$SIGNIN" --send "$REQUEST" --hold 20
prog_wait_log declined4 '^received .*"ack": 5' 10
ctl_no_dialog "Remote Connection Request" || fail "the fourth request got the dialog"
prog_wait_log ctl 'Request refused without asking: this address was refused 3 times within a minute' 1
echo "three declined requests: refused unasked: ok"
echo "2 passed, 0 failed"
