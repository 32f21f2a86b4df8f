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

hsay h "connect control"
dlg=$(ctl_dialog "Remote Connection Request")
ctl_dialog_mode "$dlg" view
ctl_dialog_button "$dlg" 3 2
hwait h '^answer-json.*"mode":0' 20
hwait h '^first-frame' 40

got=$(send_input h nothing)
[ "$got" = nothing ] || fail "View session: the controller's input reached the X server ($got)"

# A forged "Control is applied" grants nothing.
hsay h 'raw {"msg":3,"mode":1,"ack":1}'
prog_wait_log ctl "did not grant" 10
got=$(send_input h nothing)
[ "$got" = nothing ] || fail "after a forged applied message the input reached the X server ($got)"

# A control request opens the dialog; Allow grants Control and the controller is told.
hsay h "mode control"
sw=$(ctl_dialog "Control Request")
prog_shot "$sw" controlled-control-request
ctl_dialog_button "$sw" 2 1
hwait h '^message .*"ack":1.*"mode":1\|^message .*"mode":1.*"ack":1' 10
got=$(send_input h arrived)
[ "$got" = arrived ] || fail "Control granted: the controller's input did not arrive ($got)"

# Ctrl+Q on the controlled keyboard: back to View, the controller hears of it, input stops.
to_view='^message .*"ack":0.*"mode":0\|^message .*"mode":0.*"ack":0'
n=$(hcount h "$to_view")
prog_key ctrl+q
hwait_count h "$to_view" $((n + 1)) 10
got=$(send_input h nothing)
[ "$got" = nothing ] || fail "after Ctrl+Q the controller's input still reached the X server ($got)"

# A control request the user declines leaves View.
hsay h "mode control"
n=$(hcount h '^message .*"ack":2')
sw=$(ctl_dialog "Control Request")
ctl_dialog_button "$sw" 2 0
hwait_count h '^message .*"ack":2' $((n + 1)) 10
got=$(send_input h nothing)
[ "$got" = nothing ] || fail "a declined control request let input through ($got)"

hsay h close
hwait h '^session-end' 30
echo "controlled modes: ok"
