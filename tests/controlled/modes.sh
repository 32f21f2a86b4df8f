#!/usr/bin/env bash
# Who may work the controlled desktop: the real program as the controlled computer, the session
# harness as the controller. Its mouse and key messages reach the X server only while the
# controlled user has granted Control; a forged "applied" message grants nothing; a control
# request is answered in the program's dialog; Ctrl+Q on the controlled keyboard takes Control
# back and tells the controller.
set -u
. "$RA_SOURCE_DIR/tests/controlled/lib.sh"
prog_desktop
ctl_program
ctl_watch_input
ctl_harness h

# send_input: the harness's move-and-click and A key; prints whether they reached the X server.
send_input() {
  xdotool mousemove 10 10
  local mark; mark=$(input_mark)
  local n=$(( $(hcount h '^command key') + 1 ))
  hsay h mouse
  hsay h key
  hwait_count h '^command key' $n 10
  # The injector delays each event 40-89 ms; half a second covers all four.
  sleep 1
  if input_since "$mark" | grep -q 'key press 0x61' && input_since "$mark" | grep -q 'button press 1' \
      && [ "$(pointer)" = "960,540" ]; then
    echo arrived
  elif [ -z "$(input_since "$mark")" ] && [ "$(pointer)" = "10,10" ]; then
    echo nothing
  else
    echo "partly: pointer $(pointer), events: $(input_since "$mark" | tr '\n' ' ')"
  fi
}

hsay h "connect control"
dlg=$(ctl_dialog "Remote Connection Request")
ctl_dialog_mode "$dlg" view
ctl_dialog_button "$dlg" 3 2
hwait h '^answer-json.*"mode":0' 20
hwait h '^first-frame' 40

[ "$(send_input)" = nothing ] || fail "View session: the controller's input reached the X server: $(send_input)"

# A forged "Control is applied" grants nothing.
hsay h 'raw {"msg":3,"mode":1,"ack":1}'
prog_wait_log ctl "did not grant" 10
[ "$(send_input)" = nothing ] || fail "after a forged applied message the input reached the X server"

# A control request opens the dialog; Allow grants Control and the controller is told.
hsay h "mode control"
sw=$(ctl_dialog "Control Request")
prog_shot "$sw" controlled-control-request
ctl_dialog_button "$sw" 2 1
hwait h '^message .*"ack":1.*"mode":1\|^message .*"mode":1.*"ack":1' 10
got=$(send_input)
[ "$got" = arrived ] || fail "Control granted: the controller's input did not arrive ($got)"

# Ctrl+Q on the controlled keyboard: back to View, the controller hears of it, input stops.
mark=$(hcount h '^message')
prog_key ctrl+q
hwait h '^message .*"ack":0.*"mode":0\|^message .*"mode":0.*"ack":0' 10
[ "$(send_input)" = nothing ] || fail "after Ctrl+Q the controller's input still reached the X server"

# A control request the user declines leaves View.
hsay h "mode control"
sw=$(ctl_dialog "Control Request")
ctl_dialog_button "$sw" 2 0
hwait h '^message .*"ack":2' 10
[ "$(send_input)" = nothing ] || fail "a declined control request let input through"

hsay h close
hwait h '^session-end' 30
echo "controlled modes: ok"
