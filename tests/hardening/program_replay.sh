#!/usr/bin/env bash
# The real program as the controlled computer, a passive listener on the LAN path: the broken
# session's controller proves its reconnect without sending what proves it, so its requests
# captured on the LAN socket and replayed by a fresh process at its own address get the dialog,
# after its reconnect went through and after the next break alike, and nothing of them reaches the
# X server; the controller itself still comes back without the dialog, in its mode.
set -u
. "$RA_SOURCE_DIR/tests/controlled/lib.sh"
prog_desktop
ctl_program
ctl_watch_input
trap 'ip -n "$RA_NETNS_A" link set "$(ctl_veth_a)" up 2>/dev/null; _prog_cleanup || exit 1' EXIT
ip netns exec "$RA_NETNS_A" python3 -u "$RA_SOURCE_DIR/tests/harness/lan-sniff.py" "$(ctl_veth_a)" 49214 \
  > "$PROG_WORK/sniff.log" 2>&1 &
_prog_pids+=($!)
prog_wait_log sniff '^ready' 10
ctl_harness h

# capture N FILE: the Nth reconnect request the listener saw, as sent, into FILE.
capture() {
  grep '^message [0-9]* .*"reconnect": true' "$PROG_WORK/sniff.log" | sed -n "$1p" | cut -d' ' -f3- > "$2"
  [ -s "$2" ] || fail "the listener saw no reconnect request $1 among $(grep -c '^message' "$PROG_WORK/sniff.log") messages"
  grep -q '"sessionKey"' "$2" && fail "a reconnect request carries the session key: $(cat "$2")"
  grep -q '"sessionProof"' "$2" || fail "the reconnect request $1 carries no proof: $(cat "$2")"
}
# replayed FILE NAME: a fresh process at the partner's address sends the captured request; the
# user is asked, its input reaches nothing meanwhile, and it is declined.
replayed() {
  local dlg mark
  CTL_HARNESS_ARGS="--replay-request $1" ctl_harness "$2"
  mark=$(input_mark)
  dlg=$(ctl_dialog "Remote Connection Request")
  hsay "$2" mouse
  hsay "$2" key
  sleep 1
  [ -z "$(input_since "$mark")" ] || fail "input reached the display during the dialog: $(input_since "$mark")"
  ctl_dialog_button "$dlg" 3 1
  hwait_count "$2" '^answer-json' 1 20
  grep '^answer-json' "$PROG_WORK/$2.log" | tail -n1 | grep -q '"ack":3,' || fail "the replay was not declined"
  grep -q '^first-frame' "$PROG_WORK/$2.log" && fail "the replay got a session"
  hsay "$2" quit
  prog_wait_log "$2" '^exit' 10
}

ctl_broken_session h control 1 1
ctl_unasked_reconnect h view 1 arrived 2 2
capture 1 "$PROG_WORK/first.json"
replayed "$PROG_WORK/first.json" r1
echo "a captured reconnect replayed after it went through: asked: ok"

sleep 1
ctl_broken_session h control 3 2
replayed "$PROG_WORK/first.json" r2
ctl_unasked_reconnect h view 1 arrived 4 4
echo "a captured reconnect replayed after the next break: asked, the controller still let in: ok"

echo "2 passed, 0 failed"
