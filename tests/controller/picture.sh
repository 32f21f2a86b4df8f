#!/usr/bin/env bash
# The partner's picture in the maximised controller window, read through the controller's X
# server: colour patches (black, white, grey, two mixed colours, saturated red, green and blue)
# show within 4 per channel of the partner's screen, in the window and in its screenshot; a
# circle stays a circle (within 2 %) for a 16:9 and a 5:4 partner screen, and a click on its
# centre lands there on the partner's screen; a screenshot of a flat screen, refined after a bar
# showed on it for a moment, is small and near the screen's colour throughout (within 8 per
# channel), as the window's picture is, and both show one colour at the centre; two seconds after
# a still screen of flat colours and small text (16:9, and a portrait one that the window shows
# narrowed) reached the window, every flat part of the picture is within 4 per channel of the
# partner's screen and the bars beside it are the window's margin colour. On this X server
# (no direct rendering) the picture is drawn without OpenGL: the GL driver never enters the
# controller's memory.
. "$RA_SOURCE_DIR/tests/home/home-lib.sh"
. "$RA_SOURCE_DIR/tests/controller/lib.sh"

flat='#c04080' circle='#20e0e0'
patches=(000000 ffffff 808080 3366cc b86838 ff0000 00ff00 0000ff)
prog_desktop
start_program
desktop=$(prog_home app)/Desktop

# screen_image W H PNG: the patches side by side over the top third, on a dark ground with the
# circle (radius H/6) centred at (W/2, 2H/3).
screen_image() {
  local w=$1 h=$2 draw=() i
  for i in "${!patches[@]}"; do
    draw+=(-fill "#${patches[$i]}" -draw "rectangle $((i * w / 8)),0 $(((i + 1) * w / 8 - 1)),$((h / 3 - 1))")
  done
  convert -size "${w}x$h" xc:'#202020' "${draw[@]}" -fill "$circle" \
    -draw "circle $((w / 2)),$((h * 2 / 3)) $((w / 2 + h / 6)),$((h * 2 / 3))" "$3"
}

# The picture's place in the window: below the 50 px title bar, the partner's proportions
# centred, as large as fits. Sets PX PY PW PH.
picture_rect() { # WINDOW PARTNER_W PARTNER_H
  local ww wh
  read -r ww wh <<< "$(window_size "$1")"
  read -r PX PY PW PH <<< "$(awk -v aw="$ww" -v ah="$((wh - 50))" -v w="$2" -v h="$3" 'BEGIN {
    s = (aw / w < ah / h) ? aw / w : ah / h; pw = w * s; ph = h * s
    printf "%d %d %d %d", (aw - pw) / 2, 50 + (ah - ph) / 2, pw, ph }')"
}

# within N "r,g,b" "r,g,b": each channel within N; within4 the same with 4.
within() {
  awk -v n="$1" -v a="$2" -v b="$3" 'BEGIN { split(a, x, ","); split(b, y, ",");
    for (i = 1; i <= 3; i++) { d = x[i] - y[i]; if (d < -n || d > n) exit 1 } }'
}
within4() { within 4 "$@"; }

# check_patches PNG W H OX OY SW SH WHAT: each patch's centre, at (OX, OY) + the partner's
# position scaled by SW/W and SH/H, within 4 of the patch's colour. _patches_ok only answers,
# with the first wrong patch in PATCH_WRONG.
_patches_ok() {
  local i x y got want
  for i in "${!patches[@]}"; do
    x=$(awk -v o="$4" -v s="$6" -v w="$2" -v i="$i" 'BEGIN { printf "%d", o + (i + 0.5) * w / 8 * s / w }')
    y=$(awk -v o="$5" -v s="$7" -v h="$3" 'BEGIN { printf "%d", o + h / 6 * s / h }')
    got=$(pixel "$1" "$x" "$y")
    want=$(hex_rgb "#${patches[$i]}")
    within4 "$got" "$want" || { PATCH_WRONG="patch #${patches[$i]} shows as $got at $x,$y"; return 1; }
  done
}
check_patches() { _patches_ok "$@" || fail "$8: $PATCH_WRONG"; }

# The encoder refines a still picture over its next frames, later on a busy machine: the checks of
# colours wait until the window shows them.
_window_patches_ok() { # WINDOW W H NAME
  picture_rect "$1" "$2" "$3"
  prog_shot "$1" "$4" && _patches_ok "$PROG_ART/$4.png" "$2" "$3" "$PX" "$PY" "$PW" "$PH"
}
wait_for_patches() {
  poll_for 60 _window_patches_ok "$@" || fail "$4: $PATCH_WRONG in the window after 60 s"
}
# A flat screen's picture settles near its colour, not on it: a change on the partner's screen
# while the encoder still refines (a loaded machine paints late) leaves blocks up to 5 levels off.
near=8
_window_centre_near() { # WINDOW RGB NAME: the centre of the picture below the title bar, within 8
  local ww wh
  prog_shot "$1" "$3" || return 1
  read -r ww wh <<< "$(window_size "$1")"
  drawn=$(pixel "$PROG_ART/$3.png" $((ww / 2)) $((50 + (wh - 50) / 2)))
  within "$near" "$drawn" "$2"
}

# picture_matches SCREEN_PNG WINDOW_PNG PX PY PW PH: the window's picture at (PX, PY), PW x PH,
# shows the partner's screen: each point of a 12 px grid whose place on the screen lies in a flat
# area (no other colour within a few of the screen's pixels: chroma and scaling filter reach that
# far) within 4 per channel of it; every
# point of the grid below the 50 px title bar and outside the picture one colour, that of the
# window's first column (the window's margin). What is wrong goes to PICTURE_WRONG.
# The test desktop's tray lies over the window's bottom right corner.
picture_matches() {
  convert "$1" -alpha off -depth 8 "$PROG_WORK/match-screen.ppm" &&
    convert "$2" -alpha off -depth 8 "$PROG_WORK/match-window.ppm" ||
    fail "could not read $1 or $2"
  PICTURE_WRONG=$(python3 - "$PROG_WORK/match-screen.ppm" "$PROG_WORK/match-window.ppm" "${@:3}" <<'PY'
import sys
def load(path):
    data = open(path, 'rb').read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace(): pos += 1
        end = pos
        while not data[end:end + 1].isspace(): end += 1
        fields.append(data[pos:end]); pos = end
    return int(fields[1]), int(fields[2]), data[pos + 1:]
sw, sh, screen = load(sys.argv[1])
ww, wh, window = load(sys.argv[2])
px, py, pw, ph = map(int, sys.argv[3:7])
at = lambda img, w, x, y: tuple(img[(y * w + x) * 3:(y * w + x) * 3 + 3])
scale = sw / pw
# A chroma sample covers 2 x 2 pixels, and the scaling filter reaches a pixel further.
reach = int(scale * 2) + 4
margin, checked = at(window, ww, 0, wh // 2), 0
for y in range(50, wh, 12):
    for x in range(0, ww, 12):
        got = at(window, ww, x, y)
        if not (px - 1 <= x <= px + pw and py - 1 <= y <= py + ph):
            if got != margin and not (x >= ww - 64 and y >= wh - 48):
                print("the margin shows %s at %d,%d where its first column shows %s" % (got, x, y, margin)); sys.exit()
            continue
        sx, sy = int((x - px + 0.5) * scale), int((y - py + 0.5) * sh / ph)
        if sx - reach < 0 or sy - reach < 0 or sx + reach >= sw or sy + reach >= sh:
            continue
        want = at(screen, sw, sx, sy)
        if any(at(screen, sw, sx + dx, sy + dy) != want for dy in range(-reach, reach + 1) for dx in range(-reach, reach + 1)):
            continue
        checked += 1
        if any(abs(a - b) > 4 for a, b in zip(got, want)):
            print("%s at %d,%d in the window for %s at %d,%d on the screen" % (got, x, y, want, sx, sy)); sys.exit()
if checked < 100:
    print("only %d points were compared" % checked)
PY
  )
  [ -z "$PICTURE_WRONG" ]
}

# _shows NAME W H X Y RGB: the window's picture (NAME.png) shows about RGB where the partner's
# W x H screen has (X, Y).
_shows() {
  picture_rect "$view" "$2" "$3"
  prog_shot "$view" "$1"
  near "$(pixel "$PROG_ART/$1.png" $((PX + $4 * PW / $2)) $((PY + $5 * PH / $3)))" "$6"
}
# matches_after_still SCREEN_PNG W H NAME: two seconds after the still screen reached the window,
# its picture (NAME.png) matches the screen's.
matches_after_still() {
  sleep 2
  picture_rect "$view" "$2" "$3"
  prog_shot "$view" "$4"
  picture_matches "$1" "$PROG_ART/$4.png" "$PX" "$PY" "$PW" "$PH" ||
    fail "$4, 2 s after the still screen reached the window: $PICTURE_WRONG"
}

_new_png() { [ "$(ls "$desktop"/*.png 2>/dev/null | wc -l)" -gt "$1" ]; }
# screenshot WINDOW: presses the screenshot tool and prints the new PNG's path.
screenshot() {
  local before; before=$(ls "$desktop"/*.png 2>/dev/null | wc -l)
  # One screenshot a second at most.
  sleep 1.2
  click_tool "$1" screenshot
  _prog_poll 10 _new_png "$before" || fail "no screenshot on the Desktop"
  ls -t "$desktop"/*.png | head -1
}

_partner_pointer_moved() { [ "$(DISPLAY=$PARTNER_DISPLAY xdotool getmouselocation)" != "$1" ]; }
# check_shape WINDOW W H NAME: the circle is round in the window's picture and where the picture
# puts it; a click on its centre moves the partner's pointer there.
check_shape() {
  local view=$1 w=$2 h=$3 shot=$PROG_ART/$4.png bx by bw bh
  picture_rect "$view" "$w" "$h"
  prog_shot "$view" "$4"
  read -r bx by bw bh <<< "$(colour_box "$shot" "$circle")"
  awk -v a="$bw" -v b="$bh" 'BEGIN { r = a / b; exit !(r > 0.98 && r < 1.02) }' \
    || fail "$4: the circle is ${bw}x$bh in the window"
  # Where the picture's rectangle puts it: centre and diameter within 3 px.
  awk -v bx="$bx" -v by="$by" -v bw="$bw" -v px="$PX" -v py="$PY" -v pw="$PW" -v ph="$PH" -v w="$w" -v h="$h" 'BEGIN {
    cx = px + pw / 2; cy = py + ph * 2 / 3; d = ph / 3
    exit !((bx + bw / 2 - cx) ^ 2 < 9 && (by + bw / 2 - cy) ^ 2 < 9 && (bw - d) ^ 2 < 9) }' \
    || fail "$4: the circle is at $bx,$by (${bw}px) in a picture at $PX,$PY ${PW}x$PH"
  check_patches "$shot" "$w" "$h" "$PX" "$PY" "$PW" "$PH" "$4"

  local before; before=$(DISPLAY=$PARTNER_DISPLAY xdotool getmouselocation)
  prog_click "$view" $((bx + bw / 2)) $((by + bh / 2))
  _prog_poll 10 _partner_pointer_moved "$before" || fail "$4: the click did not reach the partner"
  read -r x y <<< "$(DISPLAY=$PARTNER_DISPLAY xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | tr '\n' ' ')"
  awk -v x="$x" -v y="$y" -v cx=$((w / 2)) -v cy=$((h * 2 / 3)) 'BEGIN { exit !((x - cx) ^ 2 <= 16 && (y - cy) ^ 2 <= 16) }' \
    || fail "$4: the click on the circle's centre landed at $x,$y, not $((w / 2)),$((h * 2 / 3))"
}

# session_with NAME COLOUR PICTURE: a harness NAME on the partner's display accepts with Control;
# the program connects; the window ($view) shows COLOUR at its centre.
session_with() {
  partner "$1" --listen --answer control --inject --run-seconds 300
  partner_wait "$1" '^ready' 20
  connect_to "$RA_IP_B"
  partner_wait "$1" '^session-start role=controlled mode=control' 20
  view=$(controller_window)
  wait_for_colour "$view" "$2" 15 "$PROG_ART/$3.png"
}

# --- a 16:9 screen: flat first, then the patches and the circle --------------------------------------
partner_display "$flat"
session_with b "$flat" controller-picture-flat
poll_for 10 window_maximised "$view" || fail "the controller window is not maximised"
poll_for 60 _window_centre_near "$view" "$(hex_rgb "$flat")" controller-picture-flat ||
  fail "the flat screen shows as $drawn after 60 s"
# Something shown for a moment on the partner's screen after the session began (a loaded machine
# paints late): the flat screen is refined from a picture that had it.
_bar_shown() { # the window's picture shows the bar across its top
  picture_rect "$view" 1920 1080
  prog_shot "$view" controller-picture-bar
  within4 "$(pixel "$PROG_ART/controller-picture-bar.png" $((PX + PW / 2)) $((PY + 120 * PH / 1080)))" "$(hex_rgb "$bar")"
}
bar='#30a0ff'
convert -size 1920x52 "xc:$bar" "$PROG_WORK/bar.png"
DISPLAY=$PARTNER_DISPLAY display -geometry +0+96 "$PROG_WORK/bar.png" &
bar_pid=$!
_prog_pids+=("$bar_pid")
poll_for 30 _bar_shown || fail "the bar on the partner's screen did not show in the window"
kill "$bar_pid"; wait "$bar_pid" 2>/dev/null || true
# The encoder refines a still picture over its next frames, later on a busy machine. A lossy
# picture settles near the screen, not on it: where the bar was, some blocks keep a few levels
# (up to 5 per channel seen). Once settled, every colour of the flat screen's screenshot and of
# the window's picture (read right after it, bars aside) is within 8 of the screen's, and both
# show the same colour at the centre.
flat_rgb=$(hex_rgb "$flat")
# _colours_near PNG [CROP]: every colour in the picture within 8 of the flat screen's; the first
# one further off in COLOUR_OFF.
_colours_near() {
  COLOUR_OFF=$(convert "$1" ${2:+-crop "$2" +repage} -format %c histogram:info:- |
    sed -n 's/^ *[0-9]*: (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p' |
    awk -F, -v w="$flat_rgb" -v n="$near" 'BEGIN { split(w, c, ",") }
      { for (i = 1; i <= 3; i++) { d = $i - c[i]; if (d < -n || d > n) { print; exit } } }')
  [ -z "$COLOUR_OFF" ]
}
_window_flat_colour() {
  picture_rect "$view" 1920 1080
  prog_shot "$view" controller-picture-flat
  window_png=$PROG_ART/controller-picture-flat.png
  window_crop=${PW}x$PH+$PX+$PY
  drawn=$(pixel "$window_png" $((PX + PW / 2)) $((PY + PH / 2)))
}
for try in $(seq 15); do
  shotfile=$(screenshot "$view")
  shot=$(pixel "$shotfile" 960 540)
  _window_flat_colour
  _colours_near "$shotfile" && _colours_near "$window_png" "$window_crop" && [ "$shot" = "$drawn" ] && break
done
size=$(stat -c %s "$shotfile")
[ "$size" -lt 1000000 ] || fail "the screenshot of a flat screen takes $size bytes"
_colours_near "$shotfile" ||
  fail "the screenshot of a flat screen ($flat_rgb) shows $COLOUR_OFF after $try tries"
_colours_near "$window_png" "$window_crop" ||
  fail "the window's picture of a flat screen ($flat_rgb) shows $COLOUR_OFF after $try tries"
[ "$shot" = "$drawn" ] || fail "the screenshot shows $shot where the window shows $drawn after $try tries"
cp "$shotfile" "$PROG_ART/controller-picture-flat-screenshot.png"

screen_image 1920 1080 "$PROG_WORK/screen-16x9.png"
DISPLAY=$PARTNER_DISPLAY display -window root "$PROG_WORK/screen-16x9.png" &
_prog_pids+=($!)
wait_for_colour "$view" "#202020" 15 "$PROG_ART/controller-picture-16x9-first.png"
wait_for_patches "$view" 1920 1080 controller-picture-16x9
check_shape "$view" 1920 1080 controller-picture-16x9
shotfile=$(screenshot "$view")
[ "$(identify -format '%wx%h' "$shotfile")" = 1920x1080 ] || fail "the screenshot is not the partner's size"
check_patches "$shotfile" 1920 1080 0 0 1920 1080 "the screenshot"
cp "$shotfile" "$PROG_ART/controller-picture-16x9-screenshot.png"

# A still screen of flat colours with a line of small text: two seconds after it reached the
# window, every sampled point of the picture away from an edge in the partner's screen is within
# 4 of the partner's colour, and the bars beside the picture are the window's margin colour.
convert -size 1920x1080 xc:'#996633' \
  -fill '#3366cc' -draw 'rectangle 80,80 479,329' -fill '#e8e8e8' -draw 'rectangle 560,80 959,329' \
  -fill '#20c060' -draw 'rectangle 1040,80 1439,329' -fill '#cc3333' -draw 'rectangle 1520,700 1839,999' \
  -fill '#f0f0f0' -draw 'rectangle 80,440 1359,479' -fill black -font DejaVu-Sans -pointsize 12 \
  -annotate +90+464 'The quick brown fox jumps over the lazy dog 0123456789 ~!@#$&*()_+ {}[]|:;<>,.?/' \
  -fill '#202020' -annotate +90+640 'Small text on the ground: a still screen is shown true once it stays still.' \
  "$PROG_WORK/still.png"
DISPLAY=$PARTNER_DISPLAY display -window root "$PROG_WORK/still.png" &
_prog_pids+=($!)
_still_shown() { # the grey patch and the red one
  _shows controller-picture-still 1920 1080 760 200 232,232,232 &&
    _shows controller-picture-still 1920 1080 1680 850 204,51,51
}
poll_for 30 _still_shown || fail "the still screen did not reach the window"
matches_after_still "$PROG_WORK/still.png" 1920 1080 controller-picture-still
close_session "$view"
partner_wait b '^session-end' 20
prog_stop b

# --- a 5:4 screen ------------------------------------------------------------------------------------
PARTNER_SIZE=1280x1024 partner_display '#202020'
screen_image 1280 1024 "$PROG_WORK/screen-5x4.png"
DISPLAY=$PARTNER_DISPLAY display -window root "$PROG_WORK/screen-5x4.png" &
_prog_pids+=($!)
sleep 1
session_with b2 "#202020" controller-picture-5x4-first
wait_for_patches "$view" 1280 1024 controller-picture-5x4
check_shape "$view" 1280 1024 controller-picture-5x4
close_session "$view"
partner_wait b2 '^session-end' 20
prog_stop b2

# --- a portrait screen: the picture narrowed in the window, the window's margin beside it ----------
PARTNER_SIZE=1080x1920 partner_display '#996633'
convert -size 1080x1920 xc:'#996633' -fill '#3366cc' -draw 'rectangle 100,100 979,799' \
  -fill black -font DejaVu-Sans -pointsize 12 -annotate +120+1200 'A portrait screen, its text small and still.' \
  "$PROG_WORK/portrait.png"
DISPLAY=$PARTNER_DISPLAY display -window root "$PROG_WORK/portrait.png" &
_prog_pids+=($!)
sleep 1
session_with b3 '#996633' controller-picture-portrait-first
poll_for 30 _shows controller-picture-portrait 1080 1920 540 400 51,102,204 ||
  fail "the portrait screen's patch did not reach the window"
matches_after_still "$PROG_WORK/portrait.png" 1080 1920 controller-picture-portrait

prog_wait_log_count app 'Remote screen drawn without OpenGL: the X server offers no direct rendering' 1 5
[ "$(prog_log_count app 'Remote screen drawn')" = 1 ] || fail "the drawing was decided more than once"
# Sanitizer builds load the GL driver themselves, before main.
if [ "${RA_SANITIZE:-0}" != 1 ] && [ "${RA_TSAN:-0}" != 1 ] && grep -E '_dri\.so|libLLVM|libgallium' "/proc/$PID_app/maps"; then
  fail "the GL driver is in the controller's memory"
fi
echo PASS
