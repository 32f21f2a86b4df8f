#!/usr/bin/env bash
# What a refused address can cost the helped computer: while its dialog is up a second request
# from it raises none; after three refused dialogs within a minute it is refused without one;
# and a blacklisted address asking five times a second keeps one record for the whole run.
set -u
. "$RA_SOURCE_DIR/tests/controlled/lib.sh"
prog_desktop
ctl_program
A=$RA_IP_A
_ctl_dialogs() { xdotool search --onlyvisible --name '^Remote Connection Request$' 2>/dev/null | wc -l; }

H=h; ctl_harness $H
ctl_harness h2
hsay $H connect
dlg=$(ctl_dialog "Remote Connection Request")
hsay h2 connect
hwait h2 '^error The computer is in remote session' 20
[ "$(_ctl_dialogs)" = 1 ] || fail "$(_ctl_dialogs) request dialogs are up"
ctl_dialog_button "$dlg" 3 1
expect_answer 1 3 3
for n in 2 3; do
  sleep 1
  hsay $H connect
  dlg=$(ctl_dialog "Remote Connection Request")
  ctl_dialog_button "$dlg" 3 1
  expect_answer $n 3 3
done
sleep 1
hsay $H connect
expect_answer 4 5 1
ctl_no_dialog "Remote Connection Request" || fail "a fourth dialog within the minute"
echo "one dialog at a time, three refused a minute: ok"

# Blacklisted (the refusal counts start again with the program), then 300 requests at 5 a second.
prog_stop ctl
ctl_program
H=h3; ctl_harness $H
hsay $H connect
dlg=$(ctl_dialog "Remote Connection Request")
ctl_dialog_button "$dlg" 3 0
expect_answer 1 3 3
[ "$(blacklist_ctl)" = "$A|1" ] || fail "blacklist: $(blacklist_ctl)"
sleep 1
before=$(prog_sql ctl "select count(*) from connectrecoed")
for n in $(seq 2 301); do
  hsay $H connect
  hwait_count "$H" '^answer-json' $n 20
  sleep 0.2
done
expect_answer 301 3 3
after=$(prog_sql ctl "select count(*) from connectrecoed")
[ $((after - before)) -le 1 ] || fail "300 blocked requests added $((after - before)) records"
echo "300 blocked requests: $((after - before)) record: ok"
