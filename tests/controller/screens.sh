#!/usr/bin/env bash
# Two monitors on the partner's display: the controller window's screen button opens the chooser
# with two screens, and choosing the second shows the second monitor's colour.
. "$RA_SOURCE_DIR/tests/home/home-lib.sh"
. "$RA_SOURCE_DIR/tests/controller/lib.sh"

left='#c06040' right='#4080c0'
prog_desktop
partner_display "$left" --monitors "$right"
partner b --listen --answer control --run-seconds 300
partner_wait b '^ready' 20
partner_wait b 'screens=2\|^ready' 5
start_program
connect_to "$RA_IP_B"
view=$(controller_window)
wait_for_colour "$view" "$left" 15 "$PROG_ART/controller-screens-first.png"

click_tool "$view" screens
sleep 1
screen_shot controller-screens-chooser
choose_screen "$view" 2
partner_wait b 'message .*"index":1,"msg":7' 10
wait_for_colour "$view" "$right" 15 "$PROG_ART/controller-screens-second.png"
echo PASS
