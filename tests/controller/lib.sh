# The controller's end-to-end tests: the real program as controller (tests/program/lib.sh) in
# namespace A, the session harness as the controlled side in namespace B on an Xvfb of its own.
# Sourced after tests/home/home-lib.sh (which brings tests/program/lib.sh).
set -u
HARNESS=${RA_BUILD_DIR:?}/tools/session-harness/session-harness
# The controller windows looked for below are those of program CONTROLLER ("app" unless set).

# partner_display COLOUR [--monitors]: the controlled side's Xvfb, 1920x1080 (PARTNER_SIZE when
# set) showing COLOUR; with --monitors it is 3840x1080 cut into two RandR monitors, the left
# COLOUR, the right COLOUR2. Sets PARTNER_DISPLAY.
partner_display() {
  local colour=$1 fd_file=$PROG_WORK/xvfb-partner.num n="" size=${PARTNER_SIZE:-1920x1080}
  [ "${2:-}" = --monitors ] && size=3840x1080
  exec 6> "$fd_file"
  Xvfb -displayfd 6 -screen 0 "${size}x24" -noreset -nolisten tcp -ac > "$PROG_WORK/xvfb-partner.log" 2>&1 &
  _prog_pids+=($!)
  exec 6>&-
  _partner_up() { n=$(tr -dc 0-9 < "$fd_file"); [ -n "$n" ] && DISPLAY=:$n xdpyinfo >/dev/null 2>&1; }
  _prog_poll 20 _partner_up || fail "the partner's Xvfb did not start"
  PARTNER_DISPLAY=:$n
  DISPLAY=$PARTNER_DISPLAY xsetroot -solid "$colour"
  if [ "${2:-}" = --monitors ]; then
    DISPLAY=$PARTNER_DISPLAY xrandr --setmonitor left 1920/508x1080/286+0+0 screen >/dev/null || fail "no monitor"
    DISPLAY=$PARTNER_DISPLAY xrandr --setmonitor right 1920/508x1080/286+1920+0 none >/dev/null || fail "no monitor"
    convert -size 1920x1080 "xc:$colour" -size 1920x1080 "xc:$3" +append "$PROG_WORK/partner-root.png"
    DISPLAY=$PARTNER_DISPLAY display -window root "$PROG_WORK/partner-root.png" &
    _prog_pids+=($!)
    sleep 1
  fi
}

# partner NAME ARGS...: a harness in namespace B on the partner's display; output in NAME.log,
# standard input from PARTNER_STDIN when set (for --commands).
partner() {
  local name=$1; shift
  local home=$PROG_WORK/home-$name
  mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/runtime"
  chmod 700 "$home/runtime"
  ip netns exec "$RA_NETNS_B" env HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime" \
    DISPLAY="$PARTNER_DISPLAY" QT_QPA_PLATFORM=xcb WEBRTC_CONNECT=stun:127.0.0.1:3478 \
    DBUS_SESSION_BUS_ADDRESS= DBUS_SYSTEM_BUS_ADDRESS= \
    "$HARNESS" "$@" < "${PARTNER_STDIN:-/dev/null}" > "$PROG_WORK/$name.log" 2> "$PROG_WORK/$name.err" &
  _prog_pids+=($!)
  eval "PID_$name=$!"
}

# partner_link up|down: A's end of the link between the namespaces. A test that cuts it calls
# partner_link_restored first, so that the link is up again whatever ends the test.
partner_link() { local h=${RA_NETNS_A#ra}; h=${h%a}; ip -n "$RA_NETNS_A" link set "v${h}a" "$1"; }
partner_link_restored() { trap 'partner_link up 2>/dev/null || true; _prog_cleanup || exit 1' EXIT; }

# partner_session COLOUR SHOT SECONDS: the partner's display showing COLOUR with a harness "b" on
# it that allows Control and runs SECONDS; the program started and connected to it by IP address,
# its controller window (in view) showing COLOUR (the picture in test-artifacts/SHOT.png).
partner_session() {
  prog_desktop
  partner_display "$1"
  partner b --listen --answer control --run-seconds "$3"
  partner_wait b '^ready' 20
  start_program
  connect_to "$RA_IP_B"
  view=$(controller_window)
  wait_for_colour "$view" "$1" 15 "$PROG_ART/$2.png"
}

partner_count() { prog_log_count "$1" "$2"; }
# partner_wait NAME PATTERN SECONDS [N]: NAME.log has at least N (1) lines matching PATTERN.
partner_wait() { prog_wait_log_count "$1" "$2" "${4:-1}" "$3"; }

# start_program: the program as "app" in namespace A on the test's display, its agreement
# accepted, with its main window on the Give Help page.
start_program() {
  home_accept_agreement app
  PROG_NS=$RA_NETNS_A prog_start app
  APP_WIN=$(prog_main_window app 30)
  prog_wait_log app "ConnectionWidget initialized" 20
  home_click "$APP_WIN" "$HOME_GIVE_HELP"
  prog_wait_log app "Switching to Give Help view" 10
}

# connect_to ADDRESS: the user types ADDRESS into the connect box and clicks Connect. The main
# window may be hidden after an earlier session: the tray brings it back first.
connect_to() {
  if ! _prog_viewable "$APP_WIN"; then
    prog_click "$(prog_tray_icon app)" 8 8
    prog_wait_viewable "$APP_WIN" 30
  fi
  xdotool windowactivate --sync "$APP_WIN" >/dev/null 2>&1 || true
  home_type "$APP_WIN" "$1"
  home_click "$APP_WIN" "$HOME_CONNECT"
}

_controller_window() { prog_windows "${CONTROLLER:-app}" | awk '$2 >= 1500 && $3 >= 800 { print $1; exit }' | grep .; }
# controller_window [SECONDS]: the controller window (as large as the screen), once viewable.
controller_window() { prog_wait_window "${1:-20}" "no controller window appeared" _controller_window; }

# no_controller_window SECONDS: no controller window shows during SECONDS.
no_controller_window() { prog_none_for "$1" _controller_window; }

# window_maximised WIN: the window manager has it maximised both ways.
window_maximised() {
  xprop -id "$1" _NET_WM_STATE | grep -q '_NET_WM_STATE_MAXIMIZED_VERT.*_NET_WM_STATE_MAXIMIZED_HORZ\|_NET_WM_STATE_MAXIMIZED_HORZ.*_NET_WM_STATE_MAXIMIZED_VERT'
}

_centre_has() {
  prog_shot "$1" "$(basename "$3" .png)" 2>/dev/null || return 1
  local w h
  read -r w h <<< "$(identify -format '%w %h' "$3")"
  near "$(pixel "$3" $((w / 2)) $((h / 2)))" "$2"
}
# wait_for_colour WIN COLOUR SECONDS PNG: the window's centre shows COLOUR (#rrggbb) within SECONDS;
# the last picture is PNG (under the test artifacts).
wait_for_colour() {
  local rgb; rgb=$(hex_rgb "$2")
  poll_for "$3" _centre_has "$1" "$rgb" "$4" || fail "the window's centre did not show $2 within $3 s"
}

# poll_for SECONDS COMMAND...: like _prog_poll, but bounded by the clock, for checks that take
# a while themselves (a picture of a large window, a second of sound).
poll_for() {
  local end=$((SECONDS + $1)); shift
  while :; do
    "$@" && return 0
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.2
  done
}

hex_rgb() { printf '%d,%d,%d' "0x${1:1:2}" "0x${1:3:2}" "0x${1:5:2}"; }

# colour_box PNG COLOUR: "x y w h" of the region of the picture showing COLOUR.
colour_box() {
  convert "$1" -fuzz 12% -fill black +opaque "$2" -fill white -opaque "$2" -trim -format '%X %Y %w %h' info: \
    | tr -d '+'
}

# click_tool WIN TOOL: clicks a tool of the controller window's title bar (control, view, screens,
# chat, voice, screenshot, record; the screen button shows only for a partner with screens).
click_tool() {
  local x
  local shift=0
  [ "${SCREENS_BUTTON:-0}" = 1 ] && shift=46
  case $2 in
    control) x=86 ;;
    view) x=129 ;;
    screens) x=193 ;;
    chat) x=$((193 + shift)) ;;
    voice) x=$((239 + shift)) ;;
    screenshot) x=$((285 + shift)) ;;
    record) x=$((331 + shift)) ;;
    *) fail "no tool $2" ;;
  esac
  prog_click "$1" "$x" 26
}

# window_size WIN: "width height".
window_size() { xwininfo -id "$1" | awk '/^  Width/ {w=$NF} /^  Height/ {h=$NF} END {print w, h}'; }

_dialog_window() { prog_windows "${CONTROLLER:-app}" | awk '$2 < 700 && $3 < 400 && $2 > 200 { print $1; exit }' | grep .; }
# dialog_window: a small dialog of the program, once viewable.
dialog_window() { prog_wait_window 10 "no dialog appeared" _dialog_window; }

# close_session WIN [enter]: the window's close button, then Disconnect in the confirmation
# (clicked, or its default button taken with Enter).
close_session() {
  local w h dlg
  read -r w h <<< "$(window_size "$1")"
  prog_click "$1" $((w - 24)) 25
  dlg=$(dialog_window)
  read -r w h <<< "$(window_size "$dlg")"
  prog_shot "$dlg" controller-close-confirmation
  if [ "${2:-}" = enter ]; then
    xdotool windowactivate --sync "$dlg" >/dev/null 2>&1 || true
    prog_key Return
  else
    prog_click "$dlg" $((w * 73 / 100)) $((h - 36))
  fi
}

# click_page WIN DX DY: a click DX, DY pixels away from the centre of the window's page (the part
# below its 50 px title bar), where the pages centre their icon, text and buttons.
click_page() {
  local w h
  read -r w h <<< "$(window_size "$1")"
  prog_click "$1" $((w / 2 + $2)) $((50 + (h - 50) / 2 + $3))
}
# click_reconnect WIN: the disconnected page's Reconnect button (right of the page's centre).
click_reconnect() { click_page "$1" 110 158; }
# click_nodata_confirm WIN: the no-data page's Confirm button.
click_nodata_confirm() { click_page "$1" 0 158; }

# pixel PNG X Y: the colour at (X, Y) as "r,g,b".
pixel() {
  convert "$1" -format '%[fx:int(255*p{'"$2,$3"'}.r)],%[fx:int(255*p{'"$2,$3"'}.g)],%[fx:int(255*p{'"$2,$3"'}.b)]' info:
}

# near "r,g,b" "r,g,b": each channel within 24.
near() {
  awk -v a="$1" -v b="$2" 'BEGIN { split(a, x, ","); split(b, y, ",");
    for (i = 1; i <= 3; i++) { d = x[i] - y[i]; if (d < -24 || d > 24) exit 1 } }'
}

_chat_window() { prog_windows "${CONTROLLER:-app}" | awk '$2 >= 300 && $2 < 1000 && $3 >= 400 && $3 < 1000 && !($2 == 800 && $3 == 560) { print $1; exit }' | grep .; }
# chat_window: the chat window, once viewable.
chat_window() { prog_wait_window 10 "no chat window appeared" _chat_window; }

# choose_screen WIN N: picks screen N (1-based) in the open screen chooser (buttons in one centred
# row, 170 pixels apart).
choose_screen() {
  local w h count=2
  read -r w h <<< "$(window_size "$1")"
  prog_click "$1" $((w / 2 - 85 + ($2 - 1) * 170)) $((h / 2 - 10))
}

# partner_commands NAME ARGS...: a harness like `partner` that reads its commands from
# partner_say NAME.
partner_commands() {
  local name=$1
  mkfifo "$PROG_WORK/$name.in"
  # Held open for reading and writing, so neither side blocks and the harness never sees an end.
  exec {_fifo_fd}<> "$PROG_WORK/$name.in"
  eval "FIFO_$name=$_fifo_fd"
  PARTNER_STDIN=$PROG_WORK/$name.in partner "$@" --commands
}
# partner_say NAME COMMAND: one command line to the harness.
partner_say() { local fd; eval "fd=\$FIFO_$1"; echo "$2" >&"$fd"; }

# Sound: a null sink of its own for each side, so each side's loudspeaker can be listened to.
# sound_sinks: creates them; their names in SINK_APP and SINK_PARTNER.
sound_sinks() {
  SINK_APP=ra_app_$$ SINK_PARTNER=ra_partner_$$
  local m
  for m in "$SINK_APP" "$SINK_PARTNER"; do
    _sound_modules+=("$(pactl load-module module-null-sink sink_name="$m" rate=48000)") || fail "no sink $m"
  done
}
_sound_modules=()
_sound_cleanup() { local m; for m in "${_sound_modules[@]}"; do pactl unload-module "$m" 2>/dev/null || true; done; }
# sound_level SINK: the RMS level (0-32767) of what SINK plays during one second.
sound_level() {
  timeout 1.5 parec -d "$1.monitor" --raw --format=s16le --rate=48000 --channels=1 2>/dev/null \
    | head -c 96000 | python3 -c '
import sys, array, math
a = array.array("h"); a.frombytes(sys.stdin.buffer.read()[:96000 // 2 * 2])
print(int(math.sqrt(sum(x * x for x in a) / len(a))) if a else 0)'
}
_sound_loud() { [ "$(sound_level "$1")" -gt 300 ]; }
# sound_wait_loud SINK SECONDS: SINK plays something louder than silence within SECONDS.
sound_wait_loud() { poll_for "$2" _sound_loud "$1" || fail "nothing audible on $1 within $2 s"; }
# sound_silent SINK: SINK plays silence.
sound_silent() { ! _sound_loud "$1"; }

# notice_wait TEXT SECONDS: a desktop notification containing TEXT was sent within SECONDS (since
# the last prog_clear_calls).
_notice_has() { prog_calls Notify | grep -qF -- "$1"; }
notice_wait() { _prog_poll "$2" _notice_has "$1" || fail "no notice '$1': $(prog_calls Notify)"; }

# screen_shot NAME: the program's whole screen as <build>/test-artifacts/NAME.png (child windows
# over the OpenGL renderer show only there).
screen_shot() { import -window root "png:$PROG_ART/$1.png" || fail "no picture of the screen"; }
