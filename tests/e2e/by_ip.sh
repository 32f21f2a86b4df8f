#!/usr/bin/env bash
# By IP address: Give Help on A, Allow with Control on B; A sees B's screen, clicks and types into
# a window on B, chats both ways; View stops its input; a control request B allows brings it back;
# Ctrl+Q on B takes it back again; A takes a screenshot and a recording; A closes. Both end idle
# with one "Connected" record each.
. "$RA_SOURCE_DIR/tests/e2e/lib.sh"
CONTROLLER=a

e2e_computer a "$RA_NETNS_A" "$RA_IP_A" '#3366cc'
e2e_computer b "$RA_NETNS_B" "$RA_IP_B" '#b86838'
# The window A works in, at the top left of B's screen, clear of the main window.
e2e_textwindow b 40 40 460 300 '#40a040'
e2e_start a
e2e_start b
on a home_addresses "$RA_IP_A"
on b home_addresses "$RA_IP_B"
e2e_step "both programs started, at their home pages"

e2e_allowed "$RA_IP_B" "by IP address" 3

e2e_works_b hello
e2e_step "A clicked and typed into the window on B"

# --- chat both ways ----------------------------------------------------------------------------
e2e_chat "hello from A" "hello from B"
sleep 0.5
e2e_step "A and B chatted, each text shown on both sides"
e2e_chat_close

# --- View stops A's input; a control request B allows brings it back; Ctrl+Q takes it back ----
on a click_tool "$E2E_VIEW" view
home_wait_count b "Granted mode now View" 1 10
e2e_click_arrives && fail "A's click reached B in View mode"
e2e_step "A switched to View; its clicks no longer reach B"
on a click_tool "$E2E_VIEW" control
sw=$(on b ctl_dialog "Control Request")
e2e_step "A asked for Control; B is asked"
on b ctl_dialog_button "$sw" 2 1
home_wait_count b "Granted mode now Control" 2 10
e2e_click_arrives || fail "A's input did not reach B after B allowed Control"
e2e_step "B allowed Control; A's clicks reach B again"
on b prog_key ctrl+q
home_wait_count b "Granted mode now View" 2 10
e2e_click_arrives && fail "A's click reached B after Ctrl+Q on B"
e2e_step "Ctrl+Q on B took Control back; A's clicks no longer reach B"

# --- a screenshot and a recording on A's Desktop ------------------------------------------------
desk=$(prog_home a)/Desktop
on a click_tool "$E2E_VIEW" screenshot
_one_png() { [ "$(ls "$desk"/*.png 2>/dev/null | wc -l)" -eq 1 ]; }
_prog_poll 10 _one_png || fail "no screenshot on A's Desktop"
shotfile=$(ls "$desk"/*.png)
near "$(pixel "$shotfile" 1800 700)" "$(hex_rgb "$E2E_COLOUR_b")" || fail "A's screenshot does not show B's screen"
on a click_tool "$E2E_VIEW" record
prog_wait_log a 'Starting screen recording' 10
sleep 4
e2e_step "A took a screenshot of B's screen (on A's Desktop) and records the session"

# --- A closes; the recording ends with it; both back at idle, one "Connected" record each ------
on a close_session "$E2E_VIEW"
e2e_idle a
e2e_idle b
_one_mp4() { [ "$(ls "$desk"/*.mp4 2>/dev/null | wc -l)" -eq 1 ]; }
_prog_poll 30 _one_mp4 || fail "no recording on A's Desktop: $(ls "$desk")"
ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$(ls "$desk"/*.mp4)" | grep -q h264 \
  || fail "the recording on A's Desktop is not a playable video"
for c in a b; do
  [ "$(e2e_records $c | cut -d'|' -f1)" = Connected ] || fail "$c's records: $(e2e_records $c)"
done
e2e_step "A closed the session; both are idle again (their windows in the tray) with one Connected record each"
