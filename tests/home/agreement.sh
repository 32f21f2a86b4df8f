#!/usr/bin/env bash
# The end-user agreement gate of the real program: a table of what "remote.ini" holds and whether
# the agreement page stands in front of the home page; accepting it shows Get Help; remote
# assistance switched off shows the disabled page, whose link opens the settings window.
. "$RA_SOURCE_DIR/tests/home/home-lib.sh"
prog_desktop
digest=$(home_agreement_digest)
# name | ConnectionMode/agreement | ConnectionMode/agreementDate | agreement page shown
while IFS='|' read -r name accepted date shown; do
  [ -n "$accepted" ] && prog_set_ini "$name" ConnectionMode/agreement "$accepted"
  [ -n "$date" ] && prog_set_ini "$name" ConnectionMode/agreementDate "$date"
  prog_start "$name"
  win=$(prog_main_window "$name")
  prog_wait_log "$name" "ConnectionWidget initialized" 20
  seen=$(home_log_count "$name" "Showing the end-user agreement page")
  [ "$seen" = "$shown" ] || fail "$name: agreement page shown $seen times, expected $shown"
  sleep 0.5
  prog_shot "$win" "home_agreement_$name"
  [ "$name" = missing ] || prog_stop "$name"
done <<TABLE
missing|||1
True|True|$digest|1
mismatch|true|b2xkIGRpZ2VzdA==|1
match|true|$digest|0
TABLE

# Accepting it (tick "Read and Agree", then Confirm) stores it and shows Get Help.
win=$(prog_main_window missing)
prog_click "$win" 421 522         # "Read and Agree"
prog_click "$win" 745 522         # "Confirm"
prog_wait_log missing "Agreement confirmed" 10
[ "$(prog_ini missing ConnectionMode/agreement)" = true ] || fail "the acceptance was not stored"
sleep 0.5
prog_shot "$win" home_agreement_accepted
prog_stop missing

# Remote assistance switched off: the disabled page; its " Basic " link opens the settings.
home_accept_agreement off
prog_set_ini off Security/connection true
prog_start off
win=$(prog_main_window off)
prog_wait_log off "showing the disabled page" 20
sleep 0.5
prog_shot "$win" home_disabled
prog_click "$win" 622 415         # " Basic "
prog_window off 682 532 10 > /dev/null
echo "agreement: ok"
