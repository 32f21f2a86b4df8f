#!/usr/bin/env bash
# Start-up: the command line, one instance per user, the background mode, the log file.
. "$RA_SOURCE_DIR/tests/program/lib.sh"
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

# A normal start shows the main window and writes the log file, readable by owner and group only.
prog_start app
win=$(prog_main_window app)
log=$(prog_log_file app)
prog_wait_log app "Starting application event loop" 10
[ "$(stat -c %a "$log")" = 660 ] || fail "log file mode $(stat -c %a "$log")"
grep -q "init start 6.0.18" "$log" || fail "no 'init start 6.0.18' in the log file"

# The log folder follows XDG_CACHE_HOME.
_prog_user other
"${_prog_cmd[@]}" XDG_CACHE_HOME="$PROG_WORK/elsewhere" "$PROG_BIN" x > /dev/null 2>> "$PROG_WORK/other.log" || true
grep -q "init start 6.0.18" "$PROG_WORK/elsewhere/nimbra/velmo-remote-assistance/velmo-remote-assistance.log" \
  || fail "no log file under XDG_CACHE_HOME"

# --help is answered by the parser even while an instance runs.
prog_run app --help
[ "$PROG_RC" = 0 ] && grep -q -- "--version" <<< "$PROG_OUT" || fail "--help while running: rc $PROG_RC"

# Closing the window hides it to the tray; the process keeps running.
prog_close "$win"
prog_wait_hidden "$win" 5
sleep 1
prog_alive app || fail "closing the window ended the program"

# A second start exits 255 and brings the first instance's window back.
prog_run app
[ "$PROG_RC" = 255 ] || fail "second start: rc $PROG_RC"
grep -q "Failed to set single instance, application already running" "$PROG_WORK/app.log" || fail "no single-instance line"
prog_wait_viewable "$win" 5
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
