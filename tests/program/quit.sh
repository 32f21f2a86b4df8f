#!/usr/bin/env bash
# The tray icon and the ways an idle program quits: the title bar's menu and the tray menu.
. "$RA_SOURCE_DIR/tests/program/lib.sh"
prog_desktop

# Title bar: the menu button sits left of the minimise and close buttons (36 px each, 4 apart).
MENU_X=696 MENU_Y=25

prog_start a
win=$(prog_main_window a)
tray=$(prog_tray_icon a)

# A click on the tray icon minimises the shown window; the next one brings it back.
prog_click "$tray" 8 8
prog_wait_hidden "$win" 5
prog_click "$tray" 8 8
prog_wait_viewable "$win" 5

# Exit with nothing running quits without a question.
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
prog_click "$win" $MENU_X $MENU_Y
# The menu: Settings, Agreement, a separator, Exit, About; Exit sits at about 64 % of its height.
read -r menu mw mh _ <<< "$(prog_popup a)"
prog_click "$menu" $((mw / 3)) $((mh * 64 / 100))
prog_wait_exit a 3
[ "$PROG_RC" = 0 ] || fail "Exit from the title bar: exit status $PROG_RC"
grep -q "closedialog\|Once exit" "$PROG_WORK/a.log" && fail "idle Exit asked a question"

# The tray menu's only entry is Exit.
prog_start b
prog_main_window b >/dev/null
tray=$(prog_tray_icon b)
prog_click "$tray" 8 8 3
read -r menu mw mh _ <<< "$(prog_popup b)"
prog_click "$menu" $((mw / 3)) $((mh / 2))
prog_wait_exit b 3
[ "$PROG_RC" = 0 ] || fail "Exit from the tray menu: exit status $PROG_RC"
echo "quit: ok"
