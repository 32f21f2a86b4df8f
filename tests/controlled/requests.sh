#!/usr/bin/env bash
# The decision table of an incoming request, the real program as the controlled computer and the
# session harness as the requester: each row checked on the wire (the answer the harness gets)
# and in record.db; the request dialog answered with real clicks.
set -u
. "$RA_SOURCE_DIR/tests/controlled/lib.sh"
prog_desktop

# expect_records LINES...: record.db holds exactly these records (status|time|mode|partner).
expect_records() {
  local want; want=$(printf '%s\n' "$@")
  local got; got=$(records_ctl)
  [ "$got" = "$want" ] || fail "records: want [$want] got [$got]"
}

# Agreement not accepted: refused before asking, no dialog, no record.
ctl_program no
H=h1; ctl_harness $H
hsay $H connect
expect_answer 1 5 1
ctl_no_dialog "Remote Connection Request" || fail "a dialog opened without the agreement"
[ -z "$(records_ctl)" ] || fail "a refusal before asking wrote a record"
prog_stop ctl

ctl_program
H=h2; ctl_harness $H
A=$RA_IP_A
# Decline.
hsay $H connect
dlg=$(ctl_dialog "Remote Connection Request")
prog_shot "$dlg" controlled-request-dialog
ctl_dialog_button "$dlg" 3 1
expect_answer 1 3 3
grep '^answer-json' "$PROG_WORK/$H.log" | sed -n 1p | grep -q '"NickName"' || fail "a declined answer carries no NickName"
expect_records "Rejected|--:--:--|1|$A"

# A second request on the same connection while the dialog is open is answered busy and leaves
# the pending request's record alone (its kind stays "by IP address"). It starts a second after
# the last record, as the program writes one record a second.
sleep 1
hsay $H connect
dlg=$(ctl_dialog "Remote Connection Request")
hsay $H 'envelope {"signal":3,"data":{"msg":0,"ack":0,"msgtype":0,"mode":2,"version":"1.1.0","bySignaling":true}}'
expect_answer 2 5 2
_ctl_find_dialog "Remote Connection Request" >/dev/null || fail "the busy answer closed the dialog"
ctl_dialog_button "$dlg" 3 1
expect_answer 3 3 3
[ "$(prog_sql ctl "select type, method from connectrecoed order by id desc limit 1")" = "0|1" ] \
  || fail "the second request changed the pending record: $(prog_sql ctl 'select * from connectrecoed')"

# Left alone for 60 s: not answered. Meanwhile the keyboard: Return grants nothing (a dialog that
# pops up while the user types has no default), and Tab reaches Allow with its focus drawn.
sleep 1
hsay $H connect
dlg=$(ctl_dialog "Remote Connection Request")
ctl_dialog_mode "$dlg" control
xdotool windowactivate --sync "$dlg" >/dev/null 2>&1 || true
prog_key Return
sleep 1
_ctl_find_dialog "Remote Connection Request" >/dev/null || fail "Return answered the request dialog"
# allow_button NAME: a picture of the dialog's Allow button (the last of its row of three), its
# outer edge left out: the style's outline there changes with the focus, but is all but invisible
# on this button.
allow_button() {
  local WIDTH HEIGHT X Y WINDOW SCREEN
  _ctl_geometry "$dlg"
  local w=$(((WIDTH - 60) / 3))
  prog_shot "$dlg" "$1"
  convert "$PROG_ART/$1.png" -crop "$((w - 4))x32+$((20 + 2 * (w + 10) + 2))+$((HEIGHT - 50))" +repage \
    "$PROG_ART/$1-allow.png"
}
allow_button controlled-request-unfocused
prog_key Tab Tab Tab
sleep 0.5
allow_button controlled-request-allow-focused
drawn=$(compare -metric AE -fuzz 10% "$PROG_ART/controlled-request-unfocused-allow.png" \
  "$PROG_ART/controlled-request-allow-focused-allow.png" null: 2>&1 || true)
[ "${drawn%% *}" -ge 100 ] 2>/dev/null || fail "the focus on Allow is not drawn ($drawn pixels differ)"
hwait_count "$H" '^answer-json' 4 75
expect_answer 4 3 1
ctl_no_dialog "Remote Connection Request" || fail "the dialog is still open after its countdown"

# Add to Blacklist: a blacklist row, then the next request is refused at once (count +1).
sleep 1
hsay $H connect
dlg=$(ctl_dialog "Remote Connection Request")
ctl_dialog_button "$dlg" 3 0
expect_answer 5 3 3
[ "$(blacklist_ctl)" = "$A|1" ] || fail "blacklist: $(blacklist_ctl)"
sleep 1
hsay $H connect
expect_answer 6 3 3
ctl_no_dialog "Remote Connection Request" || fail "a blacklisted address got the dialog"
[ "$(blacklist_ctl)" = "$A|2" ] || fail "blacklist after a blocked request: $(blacklist_ctl)"
expect_records "Rejected|--:--:--|1|$A" "Rejected|--:--:--|1|$A" "Not answered|--:--:--|1|$A" \
  "Blocked|--:--:--|1|$A" "Blocked|--:--:--|1|$A"

# The count stops at 101: start again over a count of 100 (the program reads the list at start).
prog_stop ctl
sqlite3 "$(CTL_DB)" "update blacklist set interceptTime = 100"
ctl_program
H=h3; ctl_harness $H
for n in 1 2; do
  sleep 1
  hsay $H connect
  expect_answer $n 3 3
done
[ "$(blacklist_ctl)" = "$A|101" ] || fail "blacklist count past its cap: $(blacklist_ctl)"

# Blocked requests one right after the other keep the one record of their run: the second above
# and six more (a few tenths of a second each) add none to the first one's.
sleep 1
before=$(prog_sql ctl "select count(*) from connectrecoed")
for n in 3 4 5 6 7 8; do
  hsay $H connect
  hwait_count "$H" '^answer-json' $n 20
done
after=$(prog_sql ctl "select count(*) from connectrecoed")
[ "$after" = "$before" ] || fail "$((after - before)) more records for a run of blocked requests"
[ "$(prog_log_count ctl 'kept as the one record')" = 7 ] || fail "not every repeated refusal was folded"
sqlite3 "$(CTL_DB)" "delete from blacklist"
prog_stop ctl

# Allow with View, then with Control: accepted, the granted mode and the screen count as text.
ctl_program
H=h4; ctl_harness $H
for mode in view control; do
  sleep 1
  n=$(( $(hcount "$H" '^answer-json') + 1 ))
  hsay $H "connect $mode"
  dlg=$(ctl_dialog "Remote Connection Request")
  ctl_dialog_mode "$dlg" "$mode"
  ctl_dialog_button "$dlg" 3 2
  hwait_count "$H" '^answer-json' $n 20
  a=$(grep '^answer-json' "$PROG_WORK/$H.log" | sed -n "${n}p")
  want=0; [ $mode = control ] && want=1
  echo "$a" | grep -q '"ack":4,' || fail "not accepted: $a"
  echo "$a" | grep -q "\"mode\":$want," || fail "$mode: wrong mode granted: $a"
  echo "$a" | grep -q '"ScreenNum":"1"' || fail "ScreenNum not the screen count as text: $a"
  hwait_count "$H" '^first-frame' $((want + 1)) 40
  idle=$(idle_count)
  hsay $H close
  hwait_count "$H" '^session-end' $((want + 1)) 30
  ctl_wait_idle "$idle" 30
done

# Withdrawn by the requester while the dialog is open: the dialog goes, the record says so and the
# log names a withdrawal. A stay in one state is no move: no line says idle -> idle.
sleep 1
hsay $H connect
dlg=$(ctl_dialog "Remote Connection Request")
hsay $H cancel
_prog_poll 20 ctl_no_dialog "Remote Connection Request" || fail "the withdrawn request's dialog stayed"
prog_wait_log ctl 'Session state incoming dialog -> idle (request withdrawn)' 20
[ "$(records_ctl | tail -n1 | cut -d'|' -f1)" = Canceled ] || fail "records: $(records_ctl)"
! grep -q 'Session state idle -> idle' "$PROG_WORK/ctl.log" || fail "a stay in idle was logged as a move"
echo "controlled requests: ok"
