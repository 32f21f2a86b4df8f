#!/usr/bin/env bash
# A partner whose screens are scaled (device pixel ratio 2) with two monitors side by side: after
# choosing the second screen, the controller's picture is that monitor, whole and in place (its
# corner marks at the picture's corners, no part of the first monitor).
. "$RA_SOURCE_DIR/tests/home/home-lib.sh"
. "$RA_SOURCE_DIR/tests/controller/lib.sh"

left='#c06040' right='#4080c0' mark='#f0f040'
prog_desktop
partner_display "$left" --monitors "$right"
# The right monitor gets a 96 px mark in its top-left and bottom-right corners.
convert -size 1920x1080 "xc:$left" \( -size 1920x1080 "xc:$right" -fill "$mark" \
  -draw 'rectangle 0,0 95,95' -draw 'rectangle 1824,984 1919,1079' \) +append "$PROG_WORK/partner-root.png"
DISPLAY=$PARTNER_DISPLAY display -window root "$PROG_WORK/partner-root.png" &
_prog_pids+=($!)
sleep 1
QT_SCALE_FACTOR=2 partner b --listen --answer control --run-seconds 300
partner_wait b 'screens=2\|^ready' 20
partner_wait b '^ready' 20
start_program
connect_to "$RA_IP_B"
view=$(controller_window)
wait_for_colour "$view" "$left" 15 "$PROG_ART/controller-scaled-first.png"

click_tool "$view" screens
sleep 1
choose_screen "$view" 2
partner_wait b 'message .*"index":1,"msg":7' 10
wait_for_colour "$view" "$right" 15 "$PROG_ART/controller-scaled-second.png"
sleep 2
shot=$PROG_ART/controller-scaled-second.png
prog_shot "$view" controller-scaled-second
# The picture fills the window's page below its 50 px title bar in the monitor's proportions.
read -r ww wh <<< "$(window_size "$view")"
read -r px py pw ph <<< "$(awk -v aw="$ww" -v ah="$((wh - 50))" 'BEGIN {
  s = (aw / 1920 < ah / 1080) ? aw / 1920 : ah / 1080; pw = 1920 * s; ph = 1080 * s
  printf "%d %d %d %d", (aw - pw) / 2, 50 + (ah - ph) / 2, pw, ph }')"
rgb_mark=$(hex_rgb "$mark") rgb_right=$(hex_rgb "$right")
for at in "10 10 $rgb_mark" "$((pw - 10)) $((ph - 10)) $rgb_mark" "$((pw / 2)) $((ph / 2)) $rgb_right" \
          "$((pw - 10)) 10 $rgb_right" "10 $((ph - 10)) $rgb_right" "60 10 $rgb_mark" "$((pw - 60)) $((ph - 10)) $rgb_mark"; do
  read -r x y want <<< "$at"
  got=$(pixel "$shot" $((px + x)) $((py + y)))
  near "$got" "$want" || fail "the second screen's picture shows $got at $x,$y, not $want"
done
echo PASS
