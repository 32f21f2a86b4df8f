# Starts the real program under test and drives it from outside, as a user would.
#
# Usage (a test script run through the harness, e.g. ra_add_script_test(... COMMAND bash my.sh)):
#
#   . "$RA_SOURCE_DIR/tests/program/lib.sh"
#   prog_desktop                      # own Xvfb + openbox + a system tray (trayer), private
#                                     # session and system buses,
#                                     # the stand-in desktop services (PROG_FAKES_WITHOUT=a,b to
#                                     # leave some out); exports DISPLAY and the bus addresses
#   prog_start app                    # starts the program as "app" (own HOME/XDG folders, log in
#                                     # $PROG_WORK/app.log); PROG_NS=<netns> before it runs it in that
#                                     # namespace (the netns fixture gives RA_NETNS_A/B, RA_IP_A/B);
#                                     # arguments after the name go to the program
#   win=$(prog_main_window app)       # waits until its 800x560 main window is viewable
#   dlg=$(prog_wait_window 10 "no dialog" my_finder)  # the same for a window a finder of the
#                                     # test's own prints; prog_none_for 3 my_finder: none shows
#   prog_click "$win" 400 300; prog_key ctrl+a; prog_type "10.0.0.2"; prog_menu_click "$menu" 40 57
#   prog_close "$win"                 # the window manager's close, as Alt+F4 or a close button
#   prog_shot "$win" app_start_light  # PNG into <build>/test-artifacts/
#   prog_calls Notify                 # the stand-in services' record of calls to one member (JSON)
#   prog_sql app "select status from connectrecoed"; prog_ini app ConnectionMode/agreement
#   PROG_NS=$RA_NETNS_B prog_harness peer --connect-ip "$RA_IP_A"   # a session partner
#   prog_wait_exit app 5              # waits for the exit; its status in $PROG_RC
#   prog_wait_log app "pattern" 10    # waits for a line of the program's log
#   fail "text"                       # prints the logs, keeps them in <build>/test-logs/<script>/
#
# Everything started here is stopped when the script exits. Each named program gets a HOME of its
# own under $PROG_WORK/home-<name>, so two programs are two users; prog_home NAME gives the folder
# before the program starts (to put a remote.ini there, say). Waits are bounded and poll every
# 100 ms; nothing depends on this machine's speed.
set -u
PROG_BIN=${RA_PROGRAM:-${RA_BUILD_DIR:?run through ctest}/src/remote-assistance}
PROG_WORK=$HOME/program
PROG_ART=$RA_BUILD_DIR/test-artifacts
PROG_NS=${PROG_NS:-}
PROG_FAKES_WITHOUT=${PROG_FAKES_WITHOUT:-}
PROG_RC=""
PROG_OUT=""
mkdir -p "$PROG_WORK" "$PROG_ART"
_prog_pids=()

_prog_cleanup() {
  local p
  [ -f "$PROG_WORK/bus.pids" ] && _prog_pids+=($(cat "$PROG_WORK/bus.pids"))
  for p in "${_prog_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${_prog_pids[@]}"; do wait "$p" 2>/dev/null || true; done
  # Under the sanitizers (scripts/test.sh --sanitize) a report in any program's log fails the
  # test: the scripts look at the programs' windows and lines, not at how each one ended.
  if { [ "${RA_SANITIZE:-0}" = 1 ] || [ "${RA_TSAN:-0}" = 1 ]; } &&
     grep -l -E 'ERROR: (Address|Leak)Sanitizer|runtime error:|WARNING: ThreadSanitizer' "$PROG_WORK"/*.log >&2 2>/dev/null; then
    grep -h -A30 -E 'ERROR: (Address|Leak)Sanitizer|runtime error:|WARNING: ThreadSanitizer' "$PROG_WORK"/*.log | head -n 80 >&2
    echo "FAIL: a sanitizer report in the logs above" >&2
    return 1
  fi
  return 0
}
trap '_prog_cleanup || exit 1' EXIT

# A failure inside $(...) ends the whole script too: the subshell signals the script.
trap 'exit 1' USR1
_prog_script_pid=$$
fail() {
  echo "FAIL: $*" >&2
  local f keep
  for f in "$PROG_WORK"/*.log; do [ -f "$f" ] && { echo "--- $f"; tail -n 60 "$f"; }; done >&2
  keep=$RA_BUILD_DIR/test-logs/$(basename "$0" .sh)
  rm -rf "$keep"; mkdir -p "$keep"; cp "$PROG_WORK"/*.log "$keep"/ 2>/dev/null
  echo "logs kept in $keep" >&2
  [ "$BASHPID" != "$_prog_script_pid" ] && kill -USR1 "$_prog_script_pid"
  exit 1
}

# _prog_poll SECONDS COMMAND...: true as soon as COMMAND succeeds, false after SECONDS.
_prog_poll() {
  local seconds=$1; shift
  local i
  for i in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# prog_wait_window SECONDS MESSAGE FINDER [ARGS...]: waits until FINDER (a command that prints a
# window, or its prog_windows row, and succeeds once there is one) finds it and prints what it
# printed then; fails with MESSAGE after SECONDS.
_prog_found=""
_prog_capture() { _prog_found=$("$@"); }
prog_wait_window() {
  local seconds=$1 message=$2; shift 2
  _prog_poll "$seconds" _prog_capture "$@" || fail "$message"
  echo "$_prog_found"
}
# prog_none_for SECONDS FINDER [ARGS...]: true when FINDER finds nothing during all of SECONDS.
prog_none_for() {
  local seconds=$1 i; shift
  for i in $(seq $((seconds * 10))); do
    "$@" >/dev/null && return 1
    sleep 0.1
  done
  return 0
}

_prog_bus() {
  local bus=$1 dir out
  dir=$(mktemp -d "$PROG_WORK/bus-$bus.XXXXXX")
  sed "s|@SOCKET_DIR@|$dir|" "$RA_SOURCE_DIR/tests/harness/dbus-bus.conf.in" > "$PROG_WORK/dbus-$bus.conf"
  out=$(dbus-daemon --config-file="$PROG_WORK/dbus-$bus.conf" --fork --print-address=1 --print-pid=1)
  # Called in a command substitution, whose changes to _prog_pids are lost: the cleanup reads
  # the daemons' pids from this file.
  echo "$out" | sed -n 2p >> "$PROG_WORK/bus.pids"
  echo "$out" | sed -n 1p
}

_prog_fakes_ready() {
  gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.NameHasOwner \
    com.nimbra.test.FakeDesktopServices 2>/dev/null | grep -q true
}

# prog_desktop: the X display with its window manager, both buses and the stand-in services.
# PROG_DESKTOP_TAG=x- names its logs x-xvfb.log and so on, for a second desktop in one test.
prog_desktop() {
  local tag=${PROG_DESKTOP_TAG:-}
  local fd_file=$PROG_WORK/${tag}xvfb.num n=""
  exec 5> "$fd_file"
  Xvfb -displayfd 5 -screen 0 1920x1080x24 -noreset -nolisten tcp -ac > "$PROG_WORK/${tag}xvfb.log" 2>&1 &
  _prog_pids+=($!)
  exec 5>&-
  _prog_display_up() { n=$(tr -dc 0-9 < "$fd_file"); [ -n "$n" ] && DISPLAY=:$n xdpyinfo >/dev/null 2>&1; }
  _prog_poll 20 _prog_display_up || fail "Xvfb did not start"
  export DISPLAY=:$n QT_QPA_PLATFORM=xcb
  openbox --sm-disable > "$PROG_WORK/${tag}openbox.log" 2>&1 &
  _prog_pids+=($!)
  # Not its check window, which comes early in its start-up: a window mapped before openbox has
  # set the work area may never be managed.
  _prog_wm_up() { xprop -root _NET_WORKAREA 2>/dev/null | grep -q '='; }
  _prog_poll 20 _prog_wm_up || fail "openbox did not start"
  # A system tray at the bottom right, so the program's tray icon is there to be clicked.
  trayer --edge bottom --align right --widthtype request --height 32 --SetDockType true \
    > "$PROG_WORK/${tag}trayer.log" 2>&1 &
  _prog_pids+=($!)
  _prog_tray_up() { xdotool search --class trayer >/dev/null 2>&1; }
  _prog_poll 20 _prog_tray_up || fail "the system tray did not start"
  DBUS_SESSION_BUS_ADDRESS=$(_prog_bus "${tag}session")
  DBUS_SYSTEM_BUS_ADDRESS=$(_prog_bus "${tag}system")
  export DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS
  local without=()
  [ -n "$PROG_FAKES_WITHOUT" ] && without=(--without "$PROG_FAKES_WITHOUT")
  fake-desktop-services "${without[@]}" > "$PROG_WORK/${tag}fakes.log" 2>&1 &
  _prog_pids+=($!)
  _prog_poll 20 _prog_fakes_ready || fail "the stand-in desktop services did not start"
}

# prog_home NAME: the HOME of program NAME (made on first use).
prog_home() {
  local home=$PROG_WORK/home-$1
  if [ ! -d "$home" ]; then
    mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/runtime" "$home/Desktop"
    chmod 700 "$home" "$home/runtime"
  fi
  echo "$home"
}

# _prog_user NAME: sets _prog_cmd to the prefix that runs a command as program NAME's user (its
# HOME and XDG folders), in PROG_NS when set.
_prog_user() {
  local home; home=$(prog_home "$1")
  _prog_cmd=()
  [ -n "$PROG_NS" ] && _prog_cmd=(ip netns exec "$PROG_NS")
  # The STUN server stays on loopback, so no session traffic leaves the test's namespaces.
  _prog_cmd+=(env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
              XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime"
              WEBRTC_CONNECT="${WEBRTC_CONNECT:-stun:127.0.0.1:3478}")
}

# prog_env NAME COMMAND...: runs COMMAND as program NAME's user. For gdbus calls from its side,
# a helper process of its own, and the like.
prog_env() {
  _prog_user "$1"; shift
  "${_prog_cmd[@]}" "$@"
}

# prog_start NAME [ARGS...]: starts the program in the background; its PID in PID_<NAME>.
prog_start() {
  local name=$1; shift
  _prog_user "$name"
  # Started directly, so $! is the program itself (its windows carry that PID).
  "${_prog_cmd[@]}" "$PROG_BIN" "$@" >> "$PROG_WORK/$name.log" 2>&1 &
  _prog_pids+=($!)
  eval "PID_$name=$!"
}

# prog_run NAME [ARGS...]: runs the program to its end (bounded by 30 s); status in $PROG_RC,
# what it printed on stdout in $PROG_OUT, its stderr appended to $PROG_WORK/NAME.log.
prog_run() {
  local name=$1; shift
  PROG_RC=0
  PROG_OUT=$(prog_env "$name" timeout 30 "$PROG_BIN" "$@" 2>> "$PROG_WORK/$name.log") || PROG_RC=$?
}

# prog_harness NAME [ARGS...]: starts the headless session peer (tools/session-harness) as user
# NAME, in PROG_NS when set, on the current display; one line per event in $PROG_WORK/NAME.log.
# PID in PID_<NAME>. For a partner of the program in a session (the program in one namespace of
# the netns fixture, the harness in the other).
prog_harness() {
  local name=$1; shift
  _prog_user "$name"
  "${_prog_cmd[@]}" "$RA_BUILD_DIR/tools/session-harness/session-harness" "$@" >> "$PROG_WORK/$name.log" 2>&1 &
  _prog_pids+=($!)
  eval "PID_$name=$!"
}

_prog_alive() { kill -0 "$1" 2>/dev/null; }
_prog_gone() { ! kill -0 "$1" 2>/dev/null; }

# prog_wait_exit NAME SECONDS: waits until program NAME has ended; its status in $PROG_RC.
prog_wait_exit() {
  local pid; eval "pid=\$PID_$1"
  _prog_poll "$2" _prog_gone "$pid" || fail "$1 still runs after $2 s"
  PROG_RC=0
  wait "$pid" || PROG_RC=$?
}

# prog_alive NAME: true while program NAME runs.
prog_alive() { local pid; eval "pid=\$PID_$1"; _prog_alive "$pid"; }

# prog_stop NAME: ends program NAME (SIGTERM) and waits for it.
prog_stop() {
  local pid; eval "pid=\$PID_$1"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

_prog_log_has() { grep -q -- "$2" "$PROG_WORK/$1.log" 2>/dev/null; }
# prog_wait_log NAME PATTERN SECONDS: waits for a line matching PATTERN in NAME's output.
prog_wait_log() {
  _prog_poll "$3" _prog_log_has "$1" "$2" || fail "$1: no line matching '$2' within $3 s"
}
# prog_log_count NAME PATTERN: how many lines of NAME's output match PATTERN so far.
prog_log_count() { grep -c -- "$2" "$PROG_WORK/$1.log" 2>/dev/null || true; }
_prog_log_count_at_least() { [ "$(prog_log_count "$1" "$2")" -ge "$3" ]; }
# prog_wait_log_count NAME PATTERN COUNT SECONDS: waits until COUNT lines match, so a line an
# earlier step wrote is not taken for the one awaited.
prog_wait_log_count() {
  _prog_poll "$4" _prog_log_count_at_least "$1" "$2" "$3" ||
    fail "$1: fewer than $3 lines matching '$2' within $4 s"
}

# prog_windows NAME: "id width height x y" of each viewable top-level window of program NAME.
prog_windows() {
  local pid w; eval "pid=\$PID_$1"
  for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    xwininfo -id "$w" 2>/dev/null | awk -v id="$w" '
      /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
      /^  Width/ {wd=$NF} /^  Height/ {ht=$NF} /Map State: IsViewable/ {v=1}
      END {if (v) print id, wd, ht, x, y}'
  done
}

_prog_find_window() { prog_windows "$1" | awk -v w="$2" -v h="$3" '$2==w && $3==h {print $1; exit}' | grep .; }
# prog_window NAME WIDTH HEIGHT [SECONDS]: waits for a viewable window of that size; prints its id.
prog_window() {
  prog_wait_window "${4:-20}" "$1: no viewable ${2}x$3 window" _prog_find_window "$1" "$2" "$3"
}

# prog_tray_icon NAME [SECONDS]: the program's icon in the system tray, once viewable.
_prog_find_tray() { prog_windows "$1" | awk '$2<=64 && $3<=64 {print $1; exit}' | grep .; }
prog_tray_icon() { prog_wait_window "${2:-20}" "$1: no tray icon" _prog_find_tray "$1"; }

# prog_popup NAME [SECONDS]: waits for a viewable window of program NAME that is neither
# its main window nor its tray icon (a menu, a dialog); prints "id width height x y".
_prog_find_popup() { prog_windows "$1" | awk '!($2==800 && $3==560) && !($2<=64 && $3<=64) {print; exit}' | grep .; }
prog_popup() { prog_wait_window "${2:-10}" "$1: no menu or dialog appeared" _prog_find_popup "$1"; }

# prog_popup_at NAME X Y [SECONDS]: like prog_popup, for the window whose top-left corner lies
# within 12 px of X,Y on the screen (a menu under its button, not a tooltip elsewhere).
_prog_find_popup_at() {
  prog_windows "$1" | awk -v px="$2" -v py="$3" '
    function abs(v) { return v < 0 ? -v : v }
    !($2==800 && $3==560) && abs($4-px) <= 12 && abs($5-py) <= 12 {print; exit}' | grep .
}
prog_popup_at() {
  prog_wait_window "${4:-10}" "$1: nothing opened at $2,$3" _prog_find_popup_at "$1" "$2" "$3"
}

# prog_title_menu NAME WIN ENTRY: opens the main window's title-bar menu and clicks an entry, given
# in per cent of the menu's height from the top: Settings 14, Agreement 39, Exit 64, About 89.
# The menu button sits left of the minimise and close buttons (36 px each, 4 apart); the menu opens
# under its bottom-left corner.
prog_title_menu() {
  local wx wy menu mw mh
  xdotool windowactivate --sync "$2" >/dev/null 2>&1 || true
  prog_click "$2" 696 25
  read -r wx wy <<< "$(prog_geometry "$2")"
  read -r menu mw mh _ <<< "$(prog_popup_at "$1" $((wx + 696 - 18)) $((wy + 25 + 18)))"
  prog_menu_click "$menu" $((mw / 3)) $((mh * $3 / 100))
}

# prog_over_settings NAME SETTINGS: the windows program NAME shows besides its main window, its
# settings window SETTINGS and its tray icon (a dialog over the settings, a tip under its field).
prog_over_settings() {
  prog_windows "$1" | awk -v s="$2" '$1 != s && !($2==800 && $3==560) && !($2<=64 && $3<=64) {print $1}' | grep .
}
# prog_settings_dialog NAME SETTINGS: the dialog the settings window opened over itself, once it
# is there.
prog_settings_dialog() {
  _prog_poll 10 prog_over_settings "$1" "$2" >/dev/null || fail "no dialog over the settings: $(prog_windows "$1")"
  sleep 0.5
  prog_over_settings "$1" "$2" | head -n1
}
# prog_new_password DLG PASSWORD: types PASSWORD into both fields of the basic page's dialog that
# creates the secure-mode password.
prog_new_password() {
  prog_click "$1" 150 122
  prog_type "$2"
  prog_click "$1" 150 169
  prog_type "$2"
}

# prog_geometry WIN: "x y" of the window's top-left corner on the screen.
prog_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}'
}

# prog_no_tray NAME SECONDS: true when program NAME shows no tray icon for SECONDS.
prog_no_tray() { prog_none_for "$2" _prog_find_tray "$1"; }

# prog_main_window NAME [SECONDS]: the main window (800x560), once viewable.
prog_main_window() { prog_window "$1" 800 560 "${2:-20}"; }

# prog_no_window NAME WIDTH HEIGHT SECONDS: true when no such window is viewable for SECONDS.
prog_no_window() { prog_none_for "$4" _prog_find_window "$1" "$2" "$3"; }

_prog_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable'; }
_prog_unviewable() { ! _prog_viewable "$1"; }
# prog_wait_viewable WIN SECONDS / prog_wait_hidden WIN SECONDS
prog_wait_viewable() { _prog_poll "$2" _prog_viewable "$1" || fail "window $1 not viewable within $2 s"; }
prog_wait_hidden() { _prog_poll "$2" _prog_unviewable "$1" || fail "window $1 still viewable after $2 s"; }

# prog_click WIN X Y [BUTTON]: a click at X,Y inside the window.
prog_click() {
  xdotool mousemove --window "$1" "$2" "$3" sleep 0.1 click "${4:-1}"
}
# prog_menu_click MENU X Y: clicks the entry at X,Y of an open menu. The pointer rests on the
# entry first, so the menu has made it current; a click the menu dropped is repeated.
prog_menu_click() {
  local i
  for i in 1 2 3; do
    xdotool mousemove --window "$1" "$2" "$3" sleep 0.3 click 1
    _prog_poll 2 _prog_unviewable "$1" && return 0
  done
  fail "menu $1 took no click"
}
prog_key() { xdotool key --clearmodifiers "$@"; }
# prog_close WIN: the window manager's close (what the title bar's close button or Alt+F4 asks).
prog_close() { wmctrl -i -c "$1"; }
# xdotool holds each key 10 ms; on a machine that busy its release may reach the X server after
# the repeat delay, and the server repeats the key as if it were held: no keyboard stalls so.
prog_type() {
  local rc=0
  xset r off
  xdotool type --delay 20 -- "$1" || rc=$?
  xset r on
  return $rc
}

# prog_shot WIN NAME: the window's picture as <build>/test-artifacts/NAME.png.
prog_shot() {
  import -window "$1" "png:$PROG_ART/$2.png" || fail "no picture of window $1"
}

# prog_calls [MEMBER]: the stand-in services' record of calls (to MEMBER only when given), JSON.
prog_calls() {
  local json
  json=$(gdbus call --session -d com.nimbra.test.FakeDesktopServices -o /FakeDesktopServices \
    -m com.nimbra.test.FakeDesktopServices.Calls) || fail "cannot read the stand-in services' calls"
  # gdbus prints ('<json>',): take the string out.
  json=$(python3 -c 'import ast,sys; print(ast.literal_eval(sys.stdin.read())[0])' <<< "$json")
  if [ $# -gt 0 ]; then
    python3 -c 'import json,sys; m=sys.argv[1]; print(json.dumps([c for c in json.load(sys.stdin) if c["member"]==m]))' "$1" <<< "$json"
  else
    echo "$json"
  fi
}
prog_clear_calls() {
  gdbus call --session -d com.nimbra.test.FakeDesktopServices -o /FakeDesktopServices \
    -m com.nimbra.test.FakeDesktopServices.ClearCalls >/dev/null
}

# prog_provide NAME ADDRESS: ProvideRemote on the program's exported service; prints the answer.
prog_provide() {
  gdbus call --session -d com.nimbra.RemoteAssistance -o /com/nimbra/RemoteAssistance \
    -m com.nimbra.RemoteAssistance.ProvideRemote "$2" | tr -dc '0-9'
}

# prog_sql NAME QUERY: runs QUERY on program NAME's record.db.
prog_sql() {
  sqlite3 "$(prog_home "$1")/.local/share/nimbra/velmo-remote-assistance/db/record.db" "$2"
}

# prog_ini NAME GROUP/KEY: the value in program NAME's remote.ini.
prog_ini() {
  local group=${2%%/*} key=${2#*/}
  awk -v g="[$group]" -v k="$key" -F= '$0==g {in_g=1; next} /^\[/ {in_g=0} in_g && $1==k {sub(/^[^=]*=/, ""); print; exit}' \
    "$(prog_home "$1")/.local/share/nimbra/velmo-remote-assistance/conf/remote.ini"
}

# prog_set_ini NAME GROUP/KEY VALUE: writes a value before the program starts (creates the file).
prog_set_ini() {
  local ini; ini="$(prog_home "$1")/.local/share/nimbra/velmo-remote-assistance/conf/remote.ini"
  mkdir -p "$(dirname "$ini")"; chmod 700 "$(dirname "$ini")"
  python3 - "$ini" "$2" "$3" <<'EOF'
import configparser, sys
path, key, value = sys.argv[1:]
group, name = key.split('/', 1)
c = configparser.RawConfigParser(); c.optionxform = str; c.read(path)
if not c.has_section(group): c.add_section(group)
c.set(group, name, value)
with open(path, 'w') as f: c.write(f, space_around_delimiters=False)
EOF
  chmod 600 "$ini"
}

# prog_log_file NAME: the program's own log file.
prog_log_file() { echo "$(prog_home "$1")/.cache/nimbra/velmo-remote-assistance/velmo-remote-assistance.log"; }
