#!/usr/bin/env bash
# The home page's Get Help and Give Help pages of the real program in the light and the dark theme,
# signed in with a code and two addresses, as pictures in <build>/test-artifacts/ to be looked at.
. "$RA_SOURCE_DIR/tests/home/home-lib.sh"
prog_desktop
home_signaling_server
home_addresses 10.1.0.7 10.2.0.7
home_sign_in
for theme in light dark; do
  home_accept_agreement $theme
  QUOR_SYSTEM_THEME=$theme prog_start $theme
  win=$(prog_main_window $theme)
  prog_wait_log $theme 'Code area: "Code expires in' 30
  sleep 1
  prog_shot "$win" home_get_help_$theme
  home_click "$win" "$HOME_GIVE_HELP"
  prog_wait_log $theme "Switching to Give Help view" 10
  sleep 1
  prog_shot "$win" home_give_help_$theme
  prog_stop $theme
done
for page in get give; do
  light=$(convert "$PROG_ART/home_${page}_help_light.png" -colorspace Gray -format '%[fx:mean]' info:)
  dark=$(convert "$PROG_ART/home_${page}_help_dark.png" -colorspace Gray -format '%[fx:mean]' info:)
  python3 -c "import sys; sys.exit(0 if $light > $dark + 0.2 else 1)" || fail "$page help: light $light is not brighter than dark $dark"
done
echo "pictures: ok"
