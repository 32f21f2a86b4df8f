#!/usr/bin/env bash
# The Wayland clipboard helper: one empty entry of the asked type on the clipboard, exit 0 about a
# second later, beside a running main instance. The helper runs on the platform the environment
# selects (here the test's X display), so its entry is read back with xclip.
. "$RA_SOURCE_DIR/tests/program/lib.sh"
prog_desktop
prog_start main
prog_main_window main >/dev/null

targets() { xclip -selection clipboard -t TARGETS -o 2>/dev/null; }
has_target() { targets | grep -qx "$1"; }

for case in "1 velmo/remote-copied-files" "0 x-special/gnome-copied-files" "7 -"; do
  read -r n type <<< "$case"
  # Someone else's text is on the clipboard first.
  echo -n "kept text" | xclip -selection clipboard -quiet -i > /dev/null 2>&1 &
  _prog_pids+=($!)
  has_text() { [ "$(xclip -selection clipboard -o 2>/dev/null)" = "kept text" ]; }
  _prog_poll 5 has_text || fail "xclip did not take the clipboard"
  started=$(date +%s%N)
  _prog_user helper
  "${_prog_cmd[@]}" WAYLAND_DISPLAY=wayland-0 "$PROG_BIN" wayland "$n" >> "$PROG_WORK/helper.log" 2>&1 &
  pid=$!
  _prog_pids+=($pid)
  if [ "$type" != - ]; then
    _prog_poll 5 has_target "$type" || fail "wayland $n: no '$type' on the clipboard"
    kill -0 $pid 2>/dev/null || fail "wayland $n: the helper quit before its entry was read"
  fi
  _prog_poll 10 _prog_gone $pid || fail "wayland $n: the helper still runs"
  rc=0; wait $pid || rc=$?
  ms=$(( ($(date +%s%N) - started) / 1000000 ))
  [ $rc = 0 ] || fail "wayland $n: exit $rc"
  [ $ms -ge 1000 ] || fail "wayland $n: quit after $ms ms, before its second"
  if [ "$type" = - ]; then
    [ "$(xclip -selection clipboard -o 2>/dev/null)" = "kept text" ] || fail "wayland $n changed the clipboard"
  fi
done
prog_alive main || fail "the main instance ended"
grep -q "Failed to set single instance" "$PROG_WORK/helper.log" && fail "the helper took the instance lock"
echo "wayland: ok"
