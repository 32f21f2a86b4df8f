#!/usr/bin/env bash
# The controller window's session tools against a harness partner: a forged voice "accepted" that
# turns nothing on; chat both ways; a voice call both ways over PulseAudio (each side's sine heard
# on the other side's loudspeaker), started from the controller and from the partner; a
# screenshot that lands on the Desktop as one PNG matching the remote screen; a recording that
# ffprobe can read, on the Desktop.
. "$RA_SOURCE_DIR/tests/home/home-lib.sh"
. "$RA_SOURCE_DIR/tests/controller/lib.sh"
trap '_sound_cleanup; _prog_cleanup || exit 1' EXIT

colour='#c04080'
prog_desktop
partner_display "$colour"
sound_sinks
PULSE_SINK=$SINK_PARTNER partner_commands b --listen --answer control --echo --run-seconds 380
partner_wait b '^ready' 20
PULSE_SINK=$SINK_APP start_program
desktop=$(prog_home app)/Desktop

connect_to "$RA_IP_B"
view=$(controller_window)
wait_for_colour "$view" "$colour" 15 "$PROG_ART/controller-tools-video.png"
sleep 1

# --- a forged voice "accepted": no call, no microphone ------------------------------------------
partner_say b "voice 1"
prog_wait_log app 'Dropping a voice acceptance this side did not ask for' 15
sleep 2
sound_silent "$SINK_PARTNER" || fail "a forged voice answer turned the controller's microphone on"
prog_clear_calls
partner_say b "voice 3"
notice_wait "Chat ended" 10

# --- chat both ways -------------------------------------------------------------------------------
click_tool "$view" chat
chat=$(chat_window)
prog_type "hello from the controller"
prog_key Return
partner_wait b 'message .*hello from the controller.*"msg":9' 10
# The partner echoes the text back; then it writes one of its own. Both show in the chat window
# (its picture).
partner_say b "chat hello from the partner"
home_wait_count app 'recNewsData received message' 2 10
sleep 0.5
prog_shot "$chat" controller-tools-chat
prog_close "$chat"

# --- a voice call the controller starts --------------------------------------------------------
click_tool "$view" voice
partner_wait b 'message .*"msg":10' 10
partner_say b "voice 1"
sound_wait_loud "$SINK_PARTNER" 20
sound_wait_loud "$SINK_APP" 20
prog_shot "$view" controller-tools-voice-bar
prog_clear_calls
partner_say b "voice 3"
notice_wait "Chat ended" 10
_quiet_partner() { sound_silent "$SINK_PARTNER"; }
poll_for 10 _quiet_partner || fail "the controller's microphone stayed on after the hang-up"

# --- a voice call the partner starts: Accept in the answer dialog -------------------------------
partner_say b "voice 0"
answer=$(dialog_window)
prog_shot "$answer" controller-tools-voice-answer
read -r w h <<< "$(window_size "$answer")"
prog_click "$answer" $((w * 3 / 4)) $((h - 30))
partner_wait b 'message .*"ack":1.*"msg":10\|message .*"msg":10.*"ack":1' 10
sound_wait_loud "$SINK_PARTNER" 20
sound_wait_loud "$SINK_APP" 20
partner_say b "voice 3"

# --- screenshot -----------------------------------------------------------------------------------
ls "$desktop"/*.png >/dev/null 2>&1 && fail "a screenshot exists before the button was pressed"
click_tool "$view" screenshot
_one_png() { [ "$(ls "$desktop"/*.png 2>/dev/null | wc -l)" -eq 1 ]; }
_prog_poll 10 _one_png || fail "no screenshot on the Desktop"
shotfile=$(ls "$desktop"/*.png)
basename "$shotfile" | grep -qE '^[0-9]{17}\.png$' || fail "screenshot name $(basename "$shotfile")"
[ "$(identify -format '%wx%h' "$shotfile")" = 1920x1080 ] || fail "the screenshot is not the remote screen's size"
near "$(pixel "$shotfile" 960 540)" "$(hex_rgb "$colour")" || fail "the screenshot does not show the remote screen"
notice_wait "Screenshot saved: $shotfile" 5
cp "$shotfile" "$PROG_ART/controller-tools-screenshot.png"

# --- recording ------------------------------------------------------------------------------------
click_tool "$view" record
prog_wait_log app 'Starting screen recording' 10
sleep 4
prog_shot "$view" controller-tools-recording
# The session's end stops the recording.
close_session "$view"
_one_mp4() { [ "$(ls "$desktop"/*.mp4 2>/dev/null | wc -l)" -eq 1 ]; }
_prog_poll 30 _one_mp4 || fail "no recording on the Desktop: $(ls "$desktop")"
ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$(ls "$desktop"/*.mp4)" | grep -q h264 \
  || fail "the recording is not a playable video"
echo PASS
