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
# picture of its screen elsewhere is recognisably this screen. The controller draws the video's
# limited-range Y as full range, which moves saturated colours by up to 25 per channel: colours of
# middle brightness stay within the 24 that the colour checks allow.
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

# e2e_show NAME: NAME's main window in front; hidden after a session, its tray icon brings it back.
e2e_show() {
  local win; eval "win=\$WIN_$1"
  # A restore that the window manager left iconic counts as shown for the program: its next
  # click minimises and the one after restores again.
  local click tray
  for click in 1 2 3 4; do
    on "$1" _prog_viewable "$win" && break
    tray=$(on "$1" prog_tray_icon "$1")
    on "$1" prog_click "$tray" 8 8
    on "$1" _prog_poll 5 _prog_viewable "$win" && break
    sleep 1
  done
  on "$1" prog_wait_viewable "$win" 30
  on "$1" xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
}

# e2e_connect NAME TARGET: on NAME's home page, Give Help, TARGET (an address or a code) typed into
# the connect box, Connect clicked.
e2e_connect() {
  local win; eval "win=\$WIN_$1"
  e2e_show "$1"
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
# $PROG_WORK/NAME-text.log (see textwindow.cpp); where it is on the screen in E2E_TEXT_NAME
# ("x y w h colour").
e2e_textwindow() {
  local name=$1; shift
  on "$name" "$TEXTWINDOW" "$@" > "$PROG_WORK/$name-text.log" 2>&1 &
  _prog_pids+=($!)
  prog_wait_log "$name-text" '^ready' 10
  local at; at=$(on "$name" xwininfo -name textwindow | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}')
  eval "E2E_TEXT_$name=\"\$at \$3 \$4 \$5\""
}

# The journeys below have A work B's screen through A's controller window E2E_VIEW.

# e2e_sees_b [SECONDS]: A's controller window (found, in E2E_VIEW) shows B's screen:
# B's root colour fills most of it and B's text window shows where it is on B. Where B's screen is
# drawn in the window goes to E2E_BOX ("x y w h"); the picture is test-artifacts/e2e-<journey>-view.png.
e2e_sees_b() {
  local shot=$PROG_ART/e2e-$E2E_JOURNEY-view.png tx ty tw th tc
  E2E_VIEW=$(CONTROLLER=a on a controller_window 30)
  on a wait_for_colour "$E2E_VIEW" "$E2E_COLOUR_b" "${1:-20}" "$shot"
  E2E_BOX=$(colour_box "$shot" "$E2E_COLOUR_b")
  local rx ry rw rh; read -r rx ry rw rh <<< "$E2E_BOX"
  [ "$rw" -gt 1000 ] || fail "B's screen fills only ${rw}px of A's window"
  read -r tx ty tw th tc <<< "$E2E_TEXT_b"
  near "$(pixel "$shot" $((rx + (tx + tw / 2) * rw / 1920)) $((ry + (ty + th / 2) * rh / 1080)))" "$(hex_rgb "$tc")" \
    || fail "A's picture of B's screen does not show B's text window"
}

# e2e_click_b X Y: A clicks where B's screen point X,Y is drawn in E2E_VIEW.
e2e_click_b() {
  local rx ry rw rh; read -r rx ry rw rh <<< "$E2E_BOX"
  on a prog_click "$E2E_VIEW" $((rx + $1 * rw / 1920)) $((ry + $2 * rh / 1080))
}

# e2e_text_since MARK: the lines B's text window printed after its first MARK lines.
e2e_text_lines() { grep -c . "$PROG_WORK/b-text.log"; }
e2e_text_since() { tail -n +$(($1 + 1)) "$PROG_WORK/b-text.log"; }

# e2e_works_b WORD: A clicks at 200,100 of B's text window and types WORD; both arrive there
# (the click within 4 pixels).
e2e_works_b() {
  local mark tx ty cx cy; mark=$(e2e_text_lines)
  read -r tx ty _ <<< "$E2E_TEXT_b"
  e2e_click_b $((tx + 200)) $((ty + 100))
  _e2e_clicked() { e2e_text_since "$1" | grep -q '^button 1 at'; }
  _prog_poll 10 _e2e_clicked "$mark" || fail "A's click did not reach the window on B"
  read -r cx cy <<< "$(e2e_text_since "$mark" | sed -n 's/^button 1 at \([0-9]*\),\([0-9]*\)$/\1 \2/p' | head -n1)"
  [ $((cx - 200)) -ge -4 ] && [ $((cx - 200)) -le 4 ] && [ $((cy - 100)) -ge -4 ] && [ $((cy - 100)) -le 4 ] \
    || fail "A's click arrived at $cx,$cy of the window on B, not at 200,100"
  on a prog_type "$1"
  _e2e_typed() { [ "$(e2e_text_since "$1" | sed -n 's/^key //p' | tr -d '\n')" = "$2" ]; }
  _prog_poll 10 _e2e_typed "$mark" "$1" || fail "A's typing did not reach the window on B: $(e2e_text_since "$mark" | tr '\n' ' ')"
  # The window counts presses; the last key's release may still be on its way. Until it comes
  # the key is down on B's X server, and a press of it typed on B is no press at all.
  _prog_poll 10 e2e_free b || fail "A's keys stay held on B: $(tr '\n' ' ' < "$PROG_WORK/b-held.txt")"
}

# e2e_helps_b: the programs of computers a and b (their desktops made, B's text window open)
# started; A asks B by IP address, B allows with Control, A clicks and types into B's text window.
e2e_helps_b() {
  e2e_start a
  e2e_start b
  on a home_addresses "$RA_IP_A"
  on b home_addresses "$RA_IP_B"
  e2e_allowed "$RA_IP_B" "by IP address" 3
  e2e_works_b hello
}

# e2e_free NAME: nothing is held down on NAME's X server; what is, in $PROG_WORK/NAME-held.txt.
E2E_WATCH=$RA_BUILD_DIR/tests/controlled/xinputwatch
e2e_free() { on "$1" "$E2E_WATCH" --held > "$PROG_WORK/$1-held.txt"; grep -qx 'nothing held' "$PROG_WORK/$1-held.txt"; }

# e2e_b_holds LINE...: each LINE ("key down 0xffe1", "button down 1") is held on B's X server.
e2e_b_holds() {
  on b "$E2E_WATCH" --held > "$PROG_WORK/b-held.txt"
  local want; for want in "$@"; do grep -qx "$want" "$PROG_WORK/b-held.txt" || return 1; done
}
# e2e_hold_on_a XDOTOOL-ARGS...: A holds keys and buttons as a hand would: xdotool on A's display
# keeps them down (the X server lets go of what a client holds when it goes) until
# e2e_let_go_on_a.
e2e_hold_on_a() {
  DISPLAY=$E2E_DISPLAY_a xdotool "$@" sleep 600 > /dev/null 2>&1 &
  E2E_HOLDER=$!
  _prog_pids+=($E2E_HOLDER)
}
e2e_let_go_on_a() {
  kill "$E2E_HOLDER" 2>/dev/null
  wait "$E2E_HOLDER" 2>/dev/null || true
  on a xdotool keyup ctrl keyup shift keyup x mouseup 1 2>/dev/null || true
}

# e2e_chat TEXT_A TEXT_B: A opens its chat window (in E2E_CHAT_a) and sends TEXT_A, which opens
# B's (in E2E_CHAT_b); B answers TEXT_B there, and A receives it. e2e_chat_close closes both.
e2e_chat() {
  on a click_tool "$E2E_VIEW" chat
  E2E_CHAT_a=$(on a chat_window)
  on a prog_type "$1"
  on a prog_key Return
  E2E_CHAT_b=$(on b prog_window b 550 500 10)
  on b prog_click "$E2E_CHAT_b" 200 455
  on b prog_type "$2"
  on b prog_key Return
  prog_wait_log a 'recNewsData received message' 10
}
e2e_chat_close() {
  on a prog_close "$E2E_CHAT_a"
  on b prog_close "$E2E_CHAT_b"
}

# e2e_copy_on_a FOLDER: A's file manager copies FOLDER: its URL list on A's clipboard (the format the
# program reads); the program asks whether to sync, and Sync is clicked.
e2e_copy_on_a() {
  local n dlg w h
  n=$(home_log_count a 'Sync the copied file\|Sync question answered')
  printf 'file://%s\r\n' "$1" > "$PROG_WORK/uri-list"
  on a xclip -quiet -selection clipboard -t text/uri-list -i "$PROG_WORK/uri-list" > /dev/null 2>&1 &
  _prog_pids+=($!)
  dlg=$(on a dialog_window)
  e2e_step "A copied $(basename "$1"); A is asked whether to sync it to B"
  read -r w h <<< "$(on a window_size "$dlg")"
  # Sync is the right one of the two buttons at the dialog's foot.
  on a prog_click "$dlg" $((w / 2 + 90)) $((h - 36))
  home_wait_count a 'Sync question answered: 1' $((n + 1)) 10
}

# e2e_paste_on_b FOLDER: B's file manager pastes the marked entry into FOLDER: it writes the folder's
# URL under the marker type.
e2e_paste_on_b() {
  mkdir -p "$1"
  printf 'file://%s' "$1" > "$PROG_WORK/marker"
  on b xclip -quiet -selection clipboard -t velmo/remote-copied-files -i "$PROG_WORK/marker" > /dev/null 2>&1 &
  _prog_pids+=($!)
}

# e2e_click_arrives: true when a click of A's reaches B's text window within 5 s.
e2e_click_arrives() {
  local before tx ty; before=$(grep -c '^button' "$PROG_WORK/b-text.log")
  read -r tx ty _ <<< "$E2E_TEXT_b"
  e2e_click_b $((tx + 100)) $((ty + 60))
  _e2e_more() { [ "$(grep -c '^button' "$PROG_WORK/b-text.log")" -gt "$1" ]; }
  _prog_poll 5 _e2e_more "$before"
}

# e2e_records NAME: computer NAME's connection records, "status|connectTime|mode|partner" a line
# each, oldest first.
e2e_records() { records "$(prog_home "$1")/.local/share/nimbra/velmo-remote-assistance/db/record.db"; }
# expect_statuses NAME "STATUS...": the statuses of NAME's records, oldest first, within 10 s.
statuses() { e2e_records "$1" | cut -d'|' -f1 | paste -sd' '; }
_statuses_are() { [ "$(statuses "$1")" = "$2" ]; }
expect_statuses() { _prog_poll 10 _statuses_are "$1" "$2" || fail "$1's records: '$(statuses "$1")', not '$2'"; }

# e2e_reconnect: A clicks Reconnect on its disconnected page (VIEW_a) until A asks B again. A
# click that reaches the page before it takes input is lost.
_e2e_more_lines() { [ "$(home_log_count "$1" "$2")" -gt "$3" ]; }
_e2e_reconnect() {
  local asked; asked=$(home_log_count a 'Reconnect requested')
  on a xdotool windowactivate --sync "$VIEW_a" > /dev/null 2>&1 || true
  on a click_reconnect "$VIEW_a"
  _prog_poll 3 _e2e_more_lines a 'Reconnect requested' "$asked"
}
e2e_reconnect() {
  poll_for 20 _e2e_reconnect || { on a import -window root "png:$PROG_ART/e2e-$E2E_JOURNEY-reconnect.png"; fail "A's Reconnect took no click"; }
}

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

# e2e_desktops: the desktops of computers a and b, no program started yet.
e2e_desktops() {
  e2e_computer a "$RA_NETNS_A" "$RA_IP_A" '#3366cc'
  e2e_computer b "$RA_NETNS_B" "$RA_IP_B" '#cc6633'
}

# e2e_harness_code NAME: the code session harness NAME (started with --signaling) signed in with.
e2e_harness_code() {
  prog_wait_log "$1" '^signed-in code=' 30
  sed -n 's/^signed-in code=\([0-9]\{10\}\)$/\1/p' "$PROG_WORK/$1.log" | head -n1
}

# e2e_pair: the computers a and b, their programs started at their home pages, each desktop's
# network service reporting its own address.
e2e_pair() {
  e2e_desktops
  e2e_start a
  e2e_start b
  on a home_addresses "$RA_IP_A"
  on b home_addresses "$RA_IP_B"
}

# e2e_signed_a: the stand-in signaling service, the desktops of a and b, and A's program at its
# home page with its own address, signed in as alice (the partners on B are harnesses).
e2e_signed_a() {
  e2e_signaling
  e2e_desktops
  e2e_start a
  on a home_addresses "$RA_IP_A"
  e2e_sign_in a alice 1001
}

# e2e_signed_pair: the stand-in signaling service and the computers a and b (e2e_pair), their
# desktop accounts alice and bob, both signed in to the service.
e2e_signed_pair() {
  e2e_signaling
  e2e_pair
  e2e_sign_in a alice 1001
  e2e_sign_in b bob 1002
  home_wait_count signaling 'signed in as' 2 30
}

# e2e_session [CODE]: A asks B by IP address (or by B's CODE), B allows with Control, and A's
# controller window shows B's screen; its id in VIEW_a.
e2e_session() {
  local dlg n buttons=3
  [ -n "${1:-}" ] && buttons=2
  n=$(home_log_count b 'Session state .* -> controlled')
  e2e_connect a "${1:-$E2E_IP_b}"
  dlg=$(on b ctl_dialog "Remote Connection Request" 30)
  CTL_PROG=b on b ctl_dialog_mode "$dlg" control
  on b ctl_dialog_button "$dlg" "$buttons" $((buttons - 1))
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

# e2e_signaling [OPTION...]: the stand-in signaling service in B's namespace on B's address, which
# both computers reach (nothing leaves the two namespaces); the programs started afterwards trust
# and reach it. Started again after a stop, it keeps its port. OPTIONs go to the service (a later
# --ice-url replaces the default one). PID in E2E_SIGNALING_PID, log
# $PROG_WORK/signaling.log.
e2e_signaling() {
  local pki=$PROG_WORK/e2e-pki log=$PROG_WORK/signaling.log
  [ -f "$pki/server.pem" ] || bash "$RA_SOURCE_DIR/tools/signaling-server/make-certs.sh" "$pki" "$RA_IP_B" >/dev/null 2>&1 \
    || fail "cannot make the signaling service's certificate"
  : > "$log"
  ip netns exec "$RA_NETNS_B" "$RA_BUILD_DIR/bin/signaling-server" --cert "$pki/server.pem" --key "$pki/server.key" \
    --listen "$RA_IP_B" --port "${RA_SIGNALING_PORT:-0}" --ice-url stun:127.0.0.1:3478 "$@" > "$log" 2>&1 &
  E2E_SIGNALING_PID=$!
  _prog_pids+=($!)
  prog_wait_log signaling '^listening on ' 20
  RA_SIGNALING_PORT=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$log" | head -n1)
  export RA_SIGNALING_HOST=$RA_IP_B RA_SIGNALING_PORT RA_SIGNALING_CA_FILE=$pki/ca.pem
}

# e2e_code NAME: NAME's identification code as its user gets it: the copy button beside the code on
# its Get Help page, read back from its X clipboard.
e2e_code() {
  local win xy=($HOME_CODE_ROW); eval "win=\$WIN_$1"
  on "$1" home_click "$win" "$HOME_GET_HELP"
  prog_wait_log "$1" 'Code area: "Code expires in' 30
  on "$1" xdotool mousemove --window "$win" "${xy[0]}" "${xy[1]}"
  sleep 0.5
  on "$1" prog_click "$win" $((xy[0] + 101)) "${xy[1]}"
  _e2e_copied() { on "$1" home_clipboard | grep -qx '[0-9]\{10\}'; }
  _prog_poll 10 _e2e_copied "$1" || fail "$1's copy button put '$(on "$1" home_clipboard)' on the clipboard, no code"
  on "$1" home_clipboard
}

# e2e_sign_in NAME USER UID: NAME's desktop account signs in as USER (a user of its own per computer).
e2e_sign_in() {
  on "$1" _home_control SetUserInfo "<{'IsLoggedIn': <true>, 'Username': <'$2'>, 'Nickname': <'$2'>, 'UserID': <'$3'>, 'ProfileImage': <''>}>"
}

# e2e_allowed TARGET HOW BUTTONS: A asks B for a session (TARGET typed into its connect box), B
# ticks Control and clicks Allow (the last of the dialog's BUTTONS buttons: 3 for a request by IP
# address, 2 by code), and A sees B's screen (e2e_sees_b). Two steps, the first "A asked B HOW".
e2e_allowed() {
  e2e_connect a "$1"
  local dlg; dlg=$(on b ctl_dialog "Remote Connection Request")
  CTL_PROG=b on b ctl_dialog_mode "$dlg" control
  e2e_step "A asked B $2; B is asked, and chose Control"
  on b ctl_dialog_button "$dlg" "$3" $(($3 - 1))
  prog_wait_log b "Session state .* -> controlled" 20
  e2e_sees_b
  e2e_step "B allowed with Control; A's controller window shows B's screen"
}

# e2e_third_computer NAME COLOUR: a third computer's desktop, in a namespace of its own joined to
# B only; B's address on that link is RA_IP_BC. The namespace goes when the test ends.
. "$RA_SOURCE_DIR/tests/harness/third-netns.sh"
extra_ns=()
# Commands run first when the test ends, to undo what it did to the fixture (a link it cut).
e2e_exit_hooks=()
_e2e_cleanup() {
  local ns hook rc=0
  for hook in "${e2e_exit_hooks[@]}"; do eval "$hook" || true; done
  _prog_cleanup || rc=1
  for ns in "${extra_ns[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
  return $rc
}
trap '_e2e_cleanup || exit 1' EXIT
e2e_third_computer() {
  add_third_netns
  e2e_computer "$1" "$RA_NETNS_C" "$RA_IP_C" "$2"
}
