#!/usr/bin/env bash
# A partner that accepts but sends no picture: the controller window waits on its loading page for
# 15 s, then shows "Failed to receive data from the remote desktop". The session is over by then
# (the partner ends normally, one "Connected" record) and the page stays until its Confirm hides
# the window; the next session, with a partner that shows its screen, works in the same program.
. "$RA_SOURCE_DIR/tests/home/home-lib.sh"
. "$RA_SOURCE_DIR/tests/controller/lib.sh"

colour='#a04070'
prog_desktop
partner_display "$colour"
partner b --listen --answer control --no-video --run-seconds 300
partner_wait b '^ready' 20
start_program

# log_ms PATTERN: the time of the first line of the program's log matching PATTERN, in ms of the day.
log_ms() {
  grep -m1 -- "$1" "$PROG_WORK/app.log" | awk '{ split($2, t, /[:.]/); print ((t[1] * 60 + t[2]) * 60 + t[3]) * 1000 + t[4] }'
}

# --- accepted, no frame: the loading page, then the no-data page --------------------------------
connect_to "$RA_IP_B"
partner_wait b '^session-start role=controlled mode=control video=none' 20
view=$(controller_window)
prog_wait_log app 'Starting loading animation' 5
sleep 2
prog_shot "$view" controller-nodata-loading
_prog_log_has app 'Showing the no-data page' && fail "the no-data page came before the wait was over"
prog_wait_log app 'Showing the no-data page: "Failed to receive data from the remote desktop"' 30
waited=$(($(log_ms 'Showing the no-data page') - $(log_ms 'Starting loading animation')))
# The wait is a 15 s timer started with the loading page (a coarse timer may end 5 % early).
[ "$waited" -ge 14000 ] || fail "the no-data page came after only $waited ms of loading"
prog_wait_log app 'Session state controller loading -> idle' 5
grep -q 'Updating video sink' "$PROG_WORK/app.log" && fail "a frame reached the controller"

# --- the session is over; the page stays until Confirm -------------------------------------------
partner_wait b '^session-end flag=NormalExit' 20
records() { prog_sql app "select status from connectrecoed order by id" | tr '\n' '|'; }
_records_connected() { [ "$(records)" = "Connected|" ]; }
_prog_poll 10 _records_connected || fail "the controller's records are '$(records)', not one Connected record"
# Longer than the end countdown (3 s), which would replace the page and close the window.
sleep 5
_prog_viewable "$view" || fail "the controller window went before Confirm was pressed"
prog_shot "$view" controller-nodata
grep -q 'Session state .* -> end countdown' "$PROG_WORK/app.log" && fail "the end countdown ran over the no-data page"
click_nodata_confirm "$view"
prog_wait_hidden "$view" 30
[ "$(partner_count b '^session-start')" -eq 1 ] || fail "the partner saw more than one session"

# --- the next session works ---------------------------------------------------------------------
prog_stop b
partner c --listen --answer control --run-seconds 200
partner_wait c '^ready' 20
connect_to "$RA_IP_B"
partner_wait c '^session-start role=controlled' 20
view=$(controller_window)
wait_for_colour "$view" "$colour" 20 "$PROG_ART/controller-nodata-next.png"
echo PASS
