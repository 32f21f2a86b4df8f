#!/usr/bin/env bash
# The program as controller: the partner's address typed into the connect box and Connect
# clicked; the partner accepts with Control; the controller window opens maximised with the
# partner's screen; clicks, wheel and keys done in it reach the partner's X server at the mapped
# places (an X client there sees them); in View mode nothing is sent; Tab goes to the partner and
# the focus stays. Then the window is closed with its confirmation: both sides end normally, one
# "Connected" record each, and a second session works.
. "$RA_SOURCE_DIR/tests/home/home-lib.sh"
. "$RA_SOURCE_DIR/tests/controller/lib.sh"

colour='#2a9d4b'
prog_desktop
partner_display "$colour"
partner b --listen --answer control --inject --run-seconds 300
partner_wait b '^ready' 20
start_program

# --- connect ----------------------------------------------------------------------------------
connect_to "$RA_IP_B"
partner_wait b '^session-start role=controlled mode=control' 20
view=$(controller_window)
shot=$PROG_ART/controller-session-video.png
wait_for_colour "$view" "$colour" 15 "$shot"
# The first frame may come before the window manager has applied the maximised state.
poll_for 10 window_maximised "$view" || fail "the controller window is not maximised"

# Where the partner's screen is drawn in the window, measured from its picture.
read -r rx ry rw rh <<< "$(colour_box "$shot" "$colour")"
[ "$rw" -gt 1000 ] || fail "the partner's screen fills only ${rw}px of the window"

# --- input at the mapped places -----------------------------------------------------------------
DISPLAY=$PARTNER_DISPLAY xev -root -event mouse -event keyboard > "$PROG_WORK/xev.log" 2>&1 &
_prog_pids+=($!)
sleep 1
check_click() { # window x y, expected partner x y
  local before; before=$(grep -c '^ButtonPress' "$PROG_WORK/xev.log")
  prog_click "$view" "$1" "$2"
  _prog_poll 10 _xev_more ButtonPress "$before" || fail "no click arrived for $1,$2"
  grep -A2 '^ButtonPress' "$PROG_WORK/xev.log" | sed -n 's/.*root:(\([0-9]*\),\([0-9]*\)).*/\1 \2/p' | tail -1 \
    | awk -v x="$3" -v y="$4" '{ dx = $1 - x; dy = $2 - y; if (dx < -4 || dx > 4 || dy < -4 || dy > 4) { print "at", $0; exit 1 } }' \
    || fail "the click at $1,$2 arrived away from $3,$4"
}
_xev_more() { [ "$(grep -c "^$1" "$PROG_WORK/xev.log")" -gt "$2" ]; }
for f in "0.5 0.5" "0.25 0.25" "0.9 0.8"; do
  read -r fx fy <<< "$f"
  wx=$(awk -v o="$rx" -v s="$rw" -v f="$fx" 'BEGIN { print int(o + s * f) }')
  wy=$(awk -v o="$ry" -v s="$rh" -v f="$fy" 'BEGIN { print int(o + s * f) }')
  px=$(awk -v o="$rx" -v s="$rw" -v w="$wx" 'BEGIN { print int((w - o) / s * 1920) }')
  py=$(awk -v o="$ry" -v s="$rh" -v w="$wy" 'BEGIN { print int((w - o) / s * 1080) }')
  check_click "$wx" "$wy" "$px" "$py"
done

before=$(grep -c '^ButtonPress' "$PROG_WORK/xev.log")
xdotool mousemove --window "$view" $((rx + rw / 2)) $((ry + rh / 2)) click 5
_prog_poll 10 _xev_more ButtonPress "$before" || fail "no wheel turn arrived"
grep -A3 '^ButtonPress' "$PROG_WORK/xev.log" | tail -3 | grep -q 'button 5' || fail "the wheel arrived as another button"

before=$(grep -c '^KeyPress' "$PROG_WORK/xev.log")
xdotool key --window "$view" a
_prog_poll 10 _xev_more KeyPress "$before" || fail "no key arrived"
grep -A4 '^KeyPress' "$PROG_WORK/xev.log" | tail -4 | grep -q 'keysym 0x61, a' || fail "the key arrived as another key"

before=$(grep -c '^KeyPress' "$PROG_WORK/xev.log")
xdotool key --window "$view" Tab
_prog_poll 10 _xev_more KeyPress "$before" || fail "Tab did not reach the partner"
grep -A4 '^KeyPress' "$PROG_WORK/xev.log" | tail -4 | grep -q 'Tab' || fail "Tab arrived as another key"
xdotool key --window "$view" a
_prog_poll 10 _xev_more KeyPress $((before + 1)) || fail "after Tab the keyboard no longer reaches the partner"

# --- View mode: nothing is sent ------------------------------------------------------------------
click_tool "$view" view
partner_wait b '^mode 0' 10
# The controller takes View once the partner's answer is back; until then it still sends.
prog_wait_log app 'onNotifySwitchMode 0' 10
inputs=$(partner_count b '^input ')
prog_click "$view" $((rx + rw / 3)) $((ry + rh / 3))
xdotool key --window "$view" b Tab
sleep 2
[ "$(partner_count b '^input ')" -eq "$inputs" ] || fail "input was sent in View mode"
prog_shot "$view" controller-session-viewmode

# --- close with confirmation (Enter takes its Disconnect), then a second session -------------------
close_session "$view" enter
partner_wait b '^session-end flag=NormalExit' 15
prog_wait_log app 'NormalExit' 15
[ "$(prog_sql app "select count(*) from connectrecoed where status='Connected'")" = 1 ] \
  || fail "the controller has not exactly one Connected record"
grep -q 'session-end flag=NormalExit' "$PROG_WORK/b.log" || fail "the partner did not end normally"

connect_to "$RA_IP_B"
partner_wait b '^session-start role=controlled' 20 2
view=$(controller_window)
wait_for_colour "$view" "$colour" 15 "$PROG_ART/controller-session-second.png"
echo PASS
