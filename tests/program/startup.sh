#!/usr/bin/env bash
# Start-up: the command line (also without a display), one instance per user, the background
# mode, the log file.
. "$RA_SOURCE_DIR/tests/program/lib.sh"

# Without a display (a terminal over ssh, a container) the command line is still answered, its
# help naming every mode, and a start says in one line on stderr why it cannot run, and nothing
# else.
unset QT_QPA_PLATFORM
prog_run nodisplay --version
[ "$PROG_RC" = 0 ] && [ "$PROG_OUT" = "velmo-remote-assistance 6.0.18" ] || fail "--version without a display: rc $PROG_RC, '$PROG_OUT'"
prog_run nodisplay --help
[ "$PROG_RC" = 0 ] || fail "--help without a display: rc $PROG_RC"
for mode in --help --version --server dbusstart; do
  grep -qE -- "^ +(-[a-z], )?$mode " <<< "$PROG_OUT" || fail "--help names no '$mode': $PROG_OUT"
done
n=97
while [ -e /tmp/.X11-unix/X$n ]; do n=$((n + 1)); done
for display in "" ":$n"; do
  : > "$PROG_WORK/nodisplay.log"
  DISPLAY=$display prog_run nodisplay
  said=$(tail -n 1 "$PROG_WORK/nodisplay.log")
  if [ -z "$display" ]; then
    want="remote-assistance: no X display (DISPLAY is not set); it needs an X11 session"
  else
    want="remote-assistance: cannot open the X display \"$display\"; it needs an X11 session"
  fi
  [ "$PROG_RC" = 1 ] && [ "$said" = "$want" ] || fail "start without display '$display': rc $PROG_RC, last line '$said'"
  [ "$(wc -l < "$PROG_WORK/nodisplay.log")" = 1 ] || fail "more than the answer on stderr: $(cat "$PROG_WORK/nodisplay.log")"
done

prog_desktop

# The command line, answered before any instance runs.
prog_run cli --version
[ "$PROG_RC" = 0 ] && [ "$PROG_OUT" = "velmo-remote-assistance 6.0.18" ] || fail "--version: rc $PROG_RC, '$PROG_OUT'"
# The first argument decides; an unknown one prints the help and exits 1.
for args in "x" "x --server" "wayland 1"; do
  prog_run cli $args
  [ "$PROG_RC" = 1 ] || fail "'$args' must exit 1, got $PROG_RC"
  grep -q -- "--server" <<< "$PROG_OUT" || fail "'$args' printed no help"
done

# A normal start shows the main window and writes the log file, readable by its owner only. An
# older run's log past the bound, readable by the group, is kept as the one old file.
log=$(prog_log_file app)
mkdir -p "$(dirname "$log")"
{ head -c $((10 * 1024 * 1024)) /dev/zero | tr '\0' o; echo; echo "the end of an older run"; } > "$log"
chmod 660 "$log"
prog_start app
win=$(prog_main_window app)
prog_wait_log app "Starting application event loop" 10
for f in "$log" "$log.1"; do
  [ "$(stat -c %a "$f")" = 600 ] || fail "$f: mode $(stat -c %a "$f")"
done
[ "$(tail -n 1 "$log.1")" = "the end of an older run" ] || fail "the older run's log was not kept as $log.1"
[ "$(stat -c %s "$log")" -lt 1000000 ] || fail "the log did not begin anew"
grep -q "init start 6.0.18" "$log" || fail "no 'init start 6.0.18' in the log file"
grep -q '\[Debug' "$log" || fail "RA_DEBUG_LOG=1 (the tests' harness) wrote no debug lines"

# The log folder follows XDG_CACHE_HOME. Without RA_DEBUG_LOG neither the file nor stderr gets
# debug lines.
_prog_user other
"${_prog_cmd[@]}" RA_DEBUG_LOG= XDG_CACHE_HOME="$PROG_WORK/elsewhere" "$PROG_BIN" x > /dev/null 2>> "$PROG_WORK/other.log" || true
other_log=$PROG_WORK/elsewhere/nimbra/velmo-remote-assistance/velmo-remote-assistance.log
grep -q "init start 6.0.18" "$other_log" || fail "no log file under XDG_CACHE_HOME"
grep -q '\[Debug' "$other_log" "$PROG_WORK/other.log" && fail "debug lines without RA_DEBUG_LOG"

# --help is answered by the parser even while an instance runs.
prog_run app --help
[ "$PROG_RC" = 0 ] && grep -q -- "--version" <<< "$PROG_OUT" || fail "--help while running: rc $PROG_RC"

# Closing the window hides it to the tray; the process keeps running.
prog_close "$win"
prog_wait_hidden "$win" 30
sleep 1
prog_alive app || fail "closing the window ended the program"

# A second start exits 255 and brings the first instance's window back.
prog_run app
[ "$PROG_RC" = 255 ] || fail "second start: rc $PROG_RC"
grep -q "Failed to set single instance, application already running" "$PROG_WORK/app.log" || fail "no single-instance line"
prog_wait_viewable "$win" 30
prog_tray_icon app 5 >/dev/null

# --server starts hidden, with neither window nor tray icon; a second start shows the window.
prog_start bg --server
prog_wait_log bg "Starting application event loop" 20
prog_no_window bg 800 560 2 || fail "--server showed the window"
prog_no_tray bg 1 || fail "--server showed the tray icon"
prog_run bg
[ "$PROG_RC" = 255 ] || fail "second start of the background instance: rc $PROG_RC"
prog_main_window bg 5 >/dev/null
prog_tray_icon bg 5 >/dev/null

# "--server" followed by a positional argument is still the background mode; "dbusstart" first
# decides for the D-Bus mode even with "--server" after it. Neither shows a window.
for mode in "--server x" "dbusstart --server"; do
  name=m$RANDOM
  prog_start $name $mode
  prog_wait_log $name "Starting application event loop" 20
  prog_no_window $name 800 560 2 || fail "'$mode' showed the window"
  prog_alive $name || fail "'$mode' did not keep running"
  grep -q "Dbus init start" "$PROG_WORK/$name.log" && [ "$mode" != "dbusstart --server" ] && fail "'$mode' ran as D-Bus start"
  [ "$mode" = "dbusstart --server" ] && { grep -q "Dbus init start" "$PROG_WORK/$name.log" || fail "'$mode' is not the D-Bus start"; }
  prog_stop $name
done
echo "startup: ok"
