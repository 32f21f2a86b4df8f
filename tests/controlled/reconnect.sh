#!/usr/bin/env bash
# The automatic reconnect of a broken-off controller: after the link is cut, a request marked
# "reconnect" from the same partner is accepted without asking and keeps the broken session's
# mode (View, although the request asks for Control; Control, although it asks for View), once;
# the same mark from another address, from another process at the partner's own address, a
# second one, and one after the controller's reconnect window (60 s from the break) get the
# dialog like any request.
set -u
. "$RA_SOURCE_DIR/tests/controlled/lib.sh"
prog_desktop
ctl_program
ctl_watch_input
veth_a=$(ip -n "$RA_NETNS_A" -o link show type veth | awk -F'[ :@]+' '{print $2}')
other=${RA_IP_A%.*}.3
# The second address and its route must not outlive the test: the next test in the namespace
# would ask from that address.
trap 'ip -n "$RA_NETNS_A" link set "$veth_a" up 2>/dev/null
      ip -n "$RA_NETNS_A" route del "$RA_IP_B/32" 2>/dev/null
      ip -n "$RA_NETNS_A" addr del "$other/24" dev "$veth_a" 2>/dev/null
      _prog_cleanup || exit 1' EXIT
ctl_harness h

broken_session() { ctl_broken_session h "$@"; }
broken_session view 1 1
# The broken session's record comes a little after the idle state; the refusal right behind it
# is recorded too, however soon it falls.
_connected_record() { records_ctl | tail -n1 | grep -q '^Connected|'; }
_prog_poll 10 _connected_record || fail "the broken session left no record: $(records_ctl)"

# Another address with the reconnect mark: asked like anyone (the route makes A's requests
# come from a second address of its own).
ip -n "$RA_NETNS_A" addr add "$other/24" dev "$veth_a"
ip -n "$RA_NETNS_A" route replace "$RA_IP_B/32" dev "$veth_a" src "$other"
ctl_harness o
hsay o "connect reconnect control"
dlg=$(ctl_dialog "Remote Connection Request")
ctl_dialog_button "$dlg" 3 1
hwait_count o '^answer-json' 1 20
records_ctl | tail -n1 | grep -qx "Rejected|--:--:--|1|$other" || fail "record: $(records_ctl | tail -n1)"
records_ctl | tail -n2 | head -n1 | grep -q '^Connected|' || fail "the broken session's record went: $(records_ctl)"
hsay o quit
prog_wait_log o '^exit' 10
ip -n "$RA_NETNS_A" route del "$RA_IP_B/32"
ip -n "$RA_NETNS_A" addr del "$other/24" dev "$veth_a"

unasked() { ctl_unasked_reconnect h "$@"; }

# The broken-off partner itself: no dialog, and the mode of the broken session, not the asked one.
unasked control 0 nothing 2 2
echo "controlled reconnect: ok"

# Once: the same mark again, after the reconnected session, is asked like anyone.
sleep 1
hsay h "connect reconnect control"
dlg=$(ctl_dialog "Remote Connection Request")
ctl_dialog_button "$dlg" 3 1
hwait_count h '^answer-json' 3 20
grep '^answer-json' "$PROG_WORK/h.log" | tail -n1 | grep -q '"ack":3,' || fail "the second reconnect was not declined"
echo "a second reconnect gets the dialog: ok"

# A broken Control session: the same partner's reconnect in the window starts without the dialog,
# in Control (although the request asks for View), its input arriving.
sleep 1
broken_session control 3 2
# A fresh process at the partner's own address with the reconnect mark holds no key of the
# broken session: it gets the dialog, and nothing of it reaches the display while it is up.
ctl_harness f
mark=$(input_mark)
hsay f "connect reconnect control"
dlg=$(ctl_dialog "Remote Connection Request")
hsay f mouse
hsay f key
sleep 1
[ -z "$(input_since "$mark")" ] || fail "input reached the display during the dialog: $(input_since "$mark")"
ctl_dialog_button "$dlg" 3 1
hwait_count f '^answer-json' 1 20
grep '^answer-json' "$PROG_WORK/f.log" | tail -n1 | grep -q '"ack":3,' || fail "the fresh process was not declined"
hsay f quit
prog_wait_log f '^exit' 10
echo "a fresh process at the partner's address gets the dialog: ok"
# The broken session's own controller still comes back without it.
unasked view 1 arrived 5 4
echo "a broken Control session's reconnect in the window: ok"

# Only the controller gives the link up (as when its ICE fails first): the program learns it from
# the LAN socket closing, and ends the session as the same break: its record, its notice, and the
# controller's reconnect in the window without the dialog, in the broken session's mode.
sleep 1
hsay h "connect control"
dlg=$(ctl_dialog "Remote Connection Request")
ctl_dialog_mode "$dlg" control
ctl_dialog_button "$dlg" 3 2
hwait_count h '^first-frame' 5 40
prog_clear_calls
idle=$(idle_count)
hsay h break
hwait_count h '^session-end flag=CrashExit' 3 30
_prog_poll 60 _ctl_idle_past "$idle" || fail "the program did not end the session the controller gave up"
_ctl_told_ended() { prog_calls Notify | grep -q 'Connection ended'; }
_prog_poll 10 _ctl_told_ended || fail "no \"Connection ended\" notice: $(prog_calls Notify)"
_prog_poll 10 _connected_record || fail "the session the controller gave up left no record: $(records_ctl)"
unasked view 1 arrived 7 6
echo "a break only the controller noticed: ok"

# Another broken Control session, and the same partner's reconnect after the window: the dialog.
sleep 1
broken_session control 7 4
# The program's window is 60 s from the break it noticed, before this script saw it idle.
left=$((BROKE + 61 - $(date +%s)))
[ "$left" -le 0 ] || sleep "$left"
hsay h "connect reconnect control"
dlg=$(ctl_dialog "Remote Connection Request")
ctl_dialog_button "$dlg" 3 1
hwait_count h '^answer-json' 9 20
grep '^answer-json' "$PROG_WORK/h.log" | tail -n1 | grep -q '"ack":3,' || fail "the late reconnect was not declined"
# The controller's key proves nothing past its window: it asks without a proof.
grep -q 'The reconnect window of the broken session is over' "$PROG_WORK/h-stderr.log" ||
  fail "the controller still offered a proof past its window"
echo "a reconnect after the window gets the dialog: ok"
