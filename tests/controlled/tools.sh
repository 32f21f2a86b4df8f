#!/usr/bin/env bash
# The controlled side's session tools, the real program as the controlled computer: while the
# session runs the main window is hidden and the floating tool bar shown; chat both ways; a voice
# call both ways, each side with a PulseAudio server of its own whose sine source is heard on the
# other side's sink; a screenshot from the tool bar is one PNG on the Desktop, announced only
# once it is there; a change of the network's state leaves the tool bar working.
set -u
. "$RA_SOURCE_DIR/tests/controlled/lib.sh"
prog_desktop

for side in p h; do
  bash "$RA_SOURCE_DIR/tests/harness/fixture-pulse.sh" start "$PROG_WORK/pulse-$side" > /dev/null || fail "no PulseAudio for $side"
done
trap 'for s in p h; do bash "$RA_SOURCE_DIR/tests/harness/fixture-pulse.sh" stop "$PROG_WORK/pulse-$s"; done; _prog_cleanup || exit 1' EXIT
pulse() { sed -n 's/^PULSE_SERVER=//p' "$PROG_WORK/pulse-$1/pulse.env"; }
# heard SIDE: the loudest sample on SIDE's speakers over one second.
heard() {
  PULSE_SERVER=$(pulse "$1") timeout 1.5 parec -d ra_null.monitor --raw --format=s16le --channels=1 --rate=48000 2>/dev/null |
    head -c 96000 | python3 -c 'import sys,array; a=array.array("h", sys.stdin.buffer.read()); print(max(map(abs, a)) if a else 0)'
}

PULSE_SERVER=$(pulse p) ctl_program
PULSE_SERVER=$(pulse h) ctl_harness h
hsay h "connect view"
dlg=$(ctl_dialog "Remote Connection Request")
ctl_dialog_mode "$dlg" view
ctl_dialog_button "$dlg" 3 2
hwait h '^first-frame' 40

# The main window goes to the tray, the tool bar comes.
bar=$(prog_window ctl 196 40 10)
prog_wait_hidden "$CTL_MAIN" 30
eval "$(xdotool getwindowgeometry --shell "$bar")"
[ "$X,$Y" = "1536,864" ] || fail "the tool bar is at $X,$Y"
sleep 0.5
import -window root -crop 236x80+$((X - 20))+$((Y - 20)) "png:$PROG_ART/controlled-toolbar.png"

# Chat: the controller's text opens the chat window; an answer typed there reaches it.
hsay h "chat hello from the controller"
chat=$(prog_window ctl 550 500 10)
sleep 0.5
prog_shot "$chat" controlled-chat
prog_click "$chat" 200 455
prog_type "hello from the controlled side"
prog_key Return
hwait h '^message .*"data":"hello from the controlled side"' 10

# The network's state changes (full to local only) during the session: the tool bar stays and
# works, its screenshot button below included.
n=$(prog_log_count ctl 'Network state changed to: 60')
gdbus call --session -d com.nimbra.test.FakeDesktopServices -o /FakeDesktopServices \
  -m com.nimbra.test.FakeDesktopServices.SetNetworkState 60 >/dev/null || fail "no network state change"
prog_wait_log_count ctl 'Network state changed to: 60' $((n + 1)) 10
sleep 1
prog_window ctl 196 40 5 >/dev/null
_prog_viewable "$bar" || fail "the network state change took the tool bar away"

# Screenshot from the tool bar: one PNG on the Desktop, announced only once it exists.
desk=$(prog_home ctl)/Desktop
prog_clear_calls
prog_click "$bar" 107 20
_ctl_saved() { prog_calls Notify | grep -q 'Screenshot saved'; }
_prog_poll 10 _ctl_saved || fail "no screenshot notice: $(prog_calls Notify)"
shots=$(ls "$desk"/*.png 2>/dev/null)
[ "$(echo "$shots" | grep -c .)" = 1 ] || fail "screenshots on the Desktop: $shots"
prog_calls Notify | grep -qF "$shots" || fail "the notice names another file: $(prog_calls Notify)"
[ "$(identify -format '%wx%h' "$shots")" = 1920x1080 ] || fail "the screenshot is not the primary screen"
# One that cannot be written (the Desktop is a file now) says so and announces no file; a second
# after the last, which the one-a-second guard would drop.
mv "$desk" "$desk.kept"; : > "$desk"
sleep 1
prog_clear_calls
prog_click "$bar" 107 20
_ctl_save_failed() { prog_calls Notify | grep -q 'could not be saved'; }
_prog_poll 10 _ctl_save_failed || fail "no notice of the failed screenshot: $(prog_calls Notify)"
! prog_calls Notify | grep -q 'Screenshot saved' || fail "a screenshot that failed was announced as saved"
rm "$desk"; mv "$desk.kept" "$desk"
gdbus call --session -d com.nimbra.test.FakeDesktopServices -o /FakeDesktopServices \
  -m com.nimbra.test.FakeDesktopServices.SetNetworkState 70 >/dev/null || fail "no network state change"

# Voice, the controller calls: silent before, the other side's sine on each side after Accept,
# silent again after the hang-up.
_ctl_both_hear() { p=$(heard p); h=$(heard h); [ "$p" -gt 3000 ] && [ "$h" -gt 3000 ]; }
_ctl_both_silent() { p=$(heard p); h=$(heard h); [ "$p" -lt 1000 ] && [ "$h" -lt 1000 ]; }
_ctl_both_silent || fail "sound before any call: peak $p on the controlled side, $h on the controller"
hsay h "voice 0"
ask=$(ctl_dialog "Voice Chat Request")
prog_shot "$ask" controlled-voice-request
ctl_dialog_button "$ask" 2 1
hwait h '^message .*"ack":1.*"msg":10\|^message .*"msg":10.*"ack":1' 10
_prog_poll 30 _ctl_both_hear || fail "voice call: peak $p on the controlled side, $h on the controller"
_ctl_call_bar() { prog_windows ctl | awk '$3 == 50 {print $1; exit}' | grep .; }
call_bar=$(prog_wait_window 10 "no call bar during the call" _ctl_call_bar)
prog_shot "$call_bar" controlled-voice-bar
prog_clear_calls
hsay h "voice 3"
_ctl_ended() { prog_calls Notify | grep -q 'Chat ended'; }
_prog_poll 10 _ctl_ended || fail "the hang-up was not announced: $(prog_calls Notify)"
_prog_poll 30 _ctl_both_silent || fail "sound after the hang-up: peak $p controlled, $h controller"

# Voice, the controlled user calls from the tool bar.
prog_click "$bar" 67 20
hwait h '^message .*"ack":0.*"msg":10\|^message .*"msg":10.*"ack":0' 10
hsay h "voice 1"
_prog_poll 30 _ctl_both_hear || fail "voice call from the tool bar: peak $p controlled, $h controller"

hsay h close
hwait h '^session-end' 30
# The harness sees the end before the program has torn its side down: the bar goes, then stays away.
_prog_poll 30 prog_no_window ctl 196 40 1 || fail "the tool bar outlived the session"
prog_no_window ctl 196 40 2 || fail "the tool bar came back after the session"
echo "controlled tools: ok"
