#!/usr/bin/env bash
# The main window at its first start (the end-user agreement page) in the light and the dark
# theme, as pictures in <build>/test-artifacts/ to be looked at.
. "$RA_SOURCE_DIR/tests/program/lib.sh"
prog_desktop
for theme in light dark; do
  QUOR_SYSTEM_THEME=$theme prog_start $theme
  win=$(prog_main_window $theme)
  prog_wait_log $theme "Starting application event loop" 20
  sleep 1  # the first paint after mapping
  prog_shot "$win" app_mainwindow_start_$theme
  # The picture is the window: 800x560, and not one flat colour.
  size=$(identify -format '%wx%h' "$PROG_ART/app_mainwindow_start_$theme.png")
  [ "$size" = 800x560 ] || fail "$theme picture is $size"
  colours=$(convert "$PROG_ART/app_mainwindow_start_$theme.png" -format '%k' info:)
  [ "$colours" -gt 50 ] || fail "$theme picture has only $colours colours"
  prog_stop $theme
done
# Dark is dark and light is light: compare the mean brightness of the two pictures.
light=$(convert "$PROG_ART/app_mainwindow_start_light.png" -colorspace Gray -format '%[fx:mean]' info:)
dark=$(convert "$PROG_ART/app_mainwindow_start_dark.png" -colorspace Gray -format '%[fx:mean]' info:)
python3 -c "import sys; sys.exit(0 if $light > $dark + 0.2 else 1)" || fail "light $light is not brighter than dark $dark"
echo "pictures: ok"
