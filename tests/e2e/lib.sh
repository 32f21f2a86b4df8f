# Two computers, A and B, each running the installed program as its user would: its own Xvfb with
# openbox and a tray, private buses with the stand-in desktop services, its own network namespace
# (the netns fixture's two). Everything a test does goes through the X server of one of them, the
# files on its disk or its record.db.
#
#   e2e_computer a "$RA_NETNS_A" "$RA_IP_A" '#3366cc'   # the desktop of computer a (root colour)
#   e2e_start a                                         # its program, agreement accepted
#   on a home_click "$WIN_a" "$HOME_GIVE_HELP"          # any command on a's desktop and buses
#   e2e_connect a "$RA_IP_B"                            # Give Help, the partner's address, Connect
#   dlg=$(on b ctl_dialog "Remote Connection Request")
#   e2e_step "A sees B's screen"                        # a line, and a picture of both screens
#
# Computer NAME's program runs as prog_* user NAME (log $PROG_WORK/NAME.log, home prog_home NAME).
. "$RA_SOURCE_DIR/tests/home/home-lib.sh"
# The request dialogs' helpers (ctl_dialog, ctl_dialog_button, ctl_dialog_mode) and records.
. "$RA_SOURCE_DIR/tests/controlled/lib.sh"
# The controller window's helpers (controller_window, click_tool, chat_window, close_session,
# wait_for_colour, colour_box), for the program named in CONTROLLER.
. "$RA_SOURCE_DIR/tests/controller/lib.sh"
set -u
: "${RA_NETNS_A:?needs the netns fixture}"
# The installed program (the e2einstall fixture's prefix) unless a test names another.
PROG_BIN=${RA_E2E_PROGRAM:-$RA_BUILD_DIR/e2e/prefix/bin/remote-assistance}
[ -x "$PROG_BIN" ] || { echo "FAIL: no installed program at $PROG_BIN" >&2; exit 1; }
TEXTWINDOW=$RA_BUILD_DIR/tests/e2e/textwindow

# e2e_computer NAME NS IP COLOUR: starts the desktop of computer NAME; its root shows COLOUR, so a
# picture of its screen elsewhere is recognisably this screen.
E2E_COMPUTERS=""
e2e_computer() {
  local name=$1
  E2E_COMPUTERS="$E2E_COMPUTERS $name"
  PROG_DESKTOP_TAG=$name- prog_desktop
  eval "E2E_DISPLAY_$name=\$DISPLAY E2E_SESSION_$name=\$DBUS_SESSION_BUS_ADDRESS"
  eval "E2E_SYSTEM_$name=\$DBUS_SYSTEM_BUS_ADDRESS E2E_NS_$name=\$2 E2E_IP_$name=\$3 E2E_COLOUR_$name=\$4"
  xsetroot -solid "$4"
  unset DISPLAY DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS
}

# on NAME COMMAND...: COMMAND with computer NAME's display, buses and namespace.
on() {
  local n=$1 d s y ns; shift
  eval "d=\$E2E_DISPLAY_$n s=\$E2E_SESSION_$n y=\$E2E_SYSTEM_$n ns=\$E2E_NS_$n"
  DISPLAY=$d DBUS_SESSION_BUS_ADDRESS=$s DBUS_SYSTEM_BUS_ADDRESS=$y PROG_NS=$ns "$@"
}

# e2e_start NAME: computer NAME's program, with the agreement accepted; its main window in WIN_NAME.
e2e_start() {
  home_accept_agreement "$1"
  on "$1" prog_start "$1"
  eval "WIN_$1=\$(on \"\$1\" prog_main_window \"\$1\" 30)"
  prog_wait_log "$1" "main server start successfully" 30
}

# e2e_connect NAME TARGET: on NAME's home page, Give Help, TARGET (an address or a code) typed into
# the connect box, Connect clicked.
e2e_connect() {
  local win; eval "win=\$WIN_$1"
  on "$1" xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
  on "$1" home_click "$win" "$HOME_GIVE_HELP"
  sleep 0.3
  on "$1" home_type "$win" "$2"
  on "$1" home_click "$win" "$HOME_CONNECT"
}

# e2e_step TEXT: a step of the journey done: one line on stdout (and appended to RA_E2E_STEPS when
# set) and a picture of the computers' screens side by side, in the order they were started, as
# <RA_E2E_PICTURES or the test artifacts>/e2e-<journey>-NN.png.
E2E_PICTURES=${RA_E2E_PICTURES:-$PROG_ART}
E2E_JOURNEY=$(basename "$0" .sh)
E2E_STEP=0
mkdir -p "$E2E_PICTURES"
e2e_step() {
  E2E_STEP=$((E2E_STEP + 1))
  local n line; n=$(printf %02d "$E2E_STEP")
  line="step $n: $*"
  echo "$line"
  [ -n "${RA_E2E_STEPS:-}" ] && echo "$line" >> "$RA_E2E_STEPS"
  local c screens=()
  for c in $E2E_COMPUTERS; do
    on "$c" import -window root "png:$PROG_WORK/screen-$c.png" || fail "no picture of $c's screen"
    screens+=("$PROG_WORK/screen-$c.png")
  done
  convert "${screens[@]}" -bordercolor white -border 8 +append -resize 50% \
    "png:$E2E_PICTURES/e2e-$E2E_JOURNEY-$n.png" || fail "cannot join the pictures of step $n"
}

# e2e_textwindow NAME X Y W H COLOUR: a window on NAME's screen that prints what it receives to
# $PROG_WORK/NAME-text.log (see textwindow.cpp).
e2e_textwindow() {
  local name=$1; shift
  on "$name" "$TEXTWINDOW" "$@" > "$PROG_WORK/$name-text.log" 2>&1 &
  _prog_pids+=($!)
  prog_wait_log "$name-text" '^ready' 10
}

# e2e_records NAME: computer NAME's connection records, "status|connectTime|mode|partner" a line
# each, oldest first.
e2e_records() { records "$(prog_home "$1")/.local/share/nimbra/velmo-remote-assistance/db/record.db"; }
# e2e_blacklist NAME: computer NAME's blacklist, "address|count" a line each.
e2e_blacklist() { blacklist "$(prog_home "$1")/.local/share/nimbra/velmo-remote-assistance/db/record.db"; }

# e2e_idle NAME [SECONDS]: NAME's program has moved back to idle (its home page, no session
# window) since the last e2e_idle or e2e_idle_mark of NAME; e2e_idle_mark NAME before an action
# whose end is waited for, after ends that were not.
e2e_idle_count() { grep -c "Session state .* -> idle" "$PROG_WORK/$1.log" 2>/dev/null || true; }
e2e_idle_mark() { eval "E2E_IDLE_$1=\$(e2e_idle_count \"\$1\")"; }
_e2e_idle_past() { [ "$(e2e_idle_count "$1")" -gt "$2" ]; }
e2e_idle() {
  local mark; eval "mark=\${E2E_IDLE_$1:-0}"
  _prog_poll "${2:-30}" _e2e_idle_past "$1" "$mark" || fail "$1 did not return to idle within ${2:-30} s"
  e2e_idle_mark "$1"
}

# e2e_pair: the computers a and b, their programs started at their home pages, each desktop's
# network service reporting its own address.
e2e_pair() {
  e2e_computer a "$RA_NETNS_A" "$RA_IP_A" '#3366cc'
  e2e_computer b "$RA_NETNS_B" "$RA_IP_B" '#cc6633'
  e2e_start a
  e2e_start b
  on a home_addresses "$RA_IP_A"
  on b home_addresses "$RA_IP_B"
}

# e2e_session: A asks B by IP address, B allows with Control, and A's controller window shows B's
# screen; its id in VIEW_a.
e2e_session() {
  local dlg n
  n=$(home_log_count b 'Session state .* -> controlled')
  e2e_connect a "$E2E_IP_b"
  dlg=$(on b ctl_dialog "Remote Connection Request")
  CTL_PROG=b on b ctl_dialog_mode "$dlg" control
  on b ctl_dialog_button "$dlg" 3 2
  home_wait_count b 'Session state .* -> controlled' $((n + 1)) 20
  VIEW_a=$(on a controller_window 30)
  e2e_sees "$VIEW_a" "$E2E_COLOUR_b" 30
}

# e2e_sees WIN COLOUR SECONDS: A's window WIN shows COLOUR (a partner's desktop) over at least a
# fifth of its area within SECONDS.
_e2e_share() {
  local png=$PROG_WORK/e2e-sees.png
  on a import -window "$1" "png:$png" 2>/dev/null || return 1
  convert "$png" -fuzz 10% -fill black +opaque "$2" -fill white -opaque "$2" -colorspace gray \
    -format '%[fx:mean>0.2]' info: 2>/dev/null | grep -q 1
}
e2e_sees() { poll_for "$3" _e2e_share "$1" "$2" || fail "window $1 does not show $2 within $3 s"; }
