#!/usr/bin/env bash
# The real program as the listening controlled computer, against a third computer whose sockets
# would hold it: one that signs in and stays silent, sign-ins again and again on new sockets, and
# requests refused (declined with the blacklist, then refused as blacklisted) whose sockets are
# held open. Meanwhile a real partner asks each time: it is never told busy and its dialog shows.
# The refused sockets are closed by the program; one address keeps no more than a few sockets.
set -u
. "$RA_SOURCE_DIR/tests/controlled/lib.sh"
. "$RA_SOURCE_DIR/tests/harness/third-netns.sh"
PROBE=$RA_BUILD_DIR/tools/lan-probe/lan-probe
extra_ns=()
trap 'touch "$PROG_WORK/loop.stop"; for ns in "${extra_ns[@]}"; do ip netns del "$ns" 2>/dev/null; done
      _prog_cleanup || exit 1' EXIT
prog_desktop
ctl_program
add_third_netns
SIGNIN='{"signal":0,"ack":0,"data":{"version":"1.1.0"}}'
REQUEST='{"signal":3,"ack":0,"data":{"msg":0,"ack":0,"msgtype":0,"mode":1,"version":"1.1.0","bIsControlMode":true,"reconnect":false,"sendChat":true,"state":3,"password":"","NickName":"third"}}'
# probe NAME ARGS...: a raw LAN client on the third computer; its lines in $PROG_WORK/NAME.log.
probe() {
  local name=$1; shift
  ip netns exec "$RA_NETNS_C" "$PROBE" --url "ws://$RA_IP_BC:49214" "$@" > "$PROG_WORK/$name.log" 2>&1 &
  _prog_pids+=($!)
}
ctl_harness h

# served WHILE: the partner asks; its dialog shows and, declined, it gets the answer, not busy.
asked=0
served_at=()
served() {
  asked=$((asked + 1))
  sleep 1  # one record a second
  # The program asks about one address at most three times a minute; the partner's fourth
  # declined dialog waits for the first to leave that minute.
  if [ $asked -gt 3 ]; then
    local due=$(( ${served_at[$((asked - 4))]} + 61 ))
    while [ "$(date +%s)" -lt $due ]; do sleep 1; done
  fi
  hsay h connect
  local dlg; dlg=$(ctl_dialog "Remote Connection Request" 20)
  ctl_dialog_button "$dlg" 3 1
  hwait_count h '^answer-json' "$asked" 20
  served_at+=("$(date +%s)")  # the refusal is counted by now
  grep -q '^error' "$PROG_WORK/h.log" && fail "the partner was turned away while $1"
  echo "partner served while $1: ok"
}

# --- a sign-in that asks for nothing ------------------------------------------------------------
probe silent --send "$SIGNIN" --heartbeat 2 --hold 60
prog_wait_log silent '^received .*"ack": 1' 10
served "a socket signed in and stayed silent"

# --- sign-ins again and again on new sockets ------------------------------------------------------
rm -f "$PROG_WORK/loop.stop"
(
  i=0
  while [ ! -e "$PROG_WORK/loop.stop" ] && [ $i -lt 120 ]; do
    i=$((i + 1))
    ip netns exec "$RA_NETNS_C" "$PROBE" --url "ws://$RA_IP_BC:49214" --send "$SIGNIN" --hold 4 >> "$PROG_WORK/loop.log" 2>&1 &
    sleep 0.3
  done
) &
_prog_pids+=($!)
prog_wait_log_count loop '^received .*"ack": 1' 3 20
served "sign-ins came again and again"
touch "$PROG_WORK/loop.stop"

# --- refused requests whose sockets are held open -------------------------------------------------
probe declined --send "$SIGNIN" --send "$REQUEST" --heartbeat 2 --hold 60
dlg=$(ctl_dialog "Remote Connection Request" 20)
ctl_dialog_button "$dlg" 3 0
prog_wait_log declined '^received .*"ack": 3' 10
served "a declined request's socket was held open"
prog_wait_log declined '^closed' 10
sleep 1
probe blocked --send "$SIGNIN" --send "$REQUEST" --heartbeat 2 --hold 60
prog_wait_log blocked '^received .*"ack": 3' 10
served "a blacklisted request's socket was held open"
prog_wait_log blocked '^closed' 10
[ "$(blacklist_ctl)" = "$RA_IP_C|2" ] || fail "blacklist: $(blacklist_ctl)"

# --- one address, many silent sockets --------------------------------------------------------------
for k in 1 2 3 4 5 6; do probe "many$k" --hold 60; prog_wait_log "many$k" '^connected' 10; done
prog_wait_log many1 '^closed' 10
prog_wait_log many2 '^closed' 10
for k in 3 4 5 6; do grep -q '^closed' "$PROG_WORK/many$k.log" && fail "socket $k of six from one address was closed"; done
prog_wait_log ctl 'unadmitted connections from' 1
served "one address held its most sockets"
echo "5 passed, 0 failed"
