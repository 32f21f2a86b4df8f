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

# The controlled side's mode requests, as the harness receives them.
to_view='^message .*"ack":0.*"mode":0\|^message .*"mode":0.*"ack":0'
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

# The controller turns to View: applied at once and answered, the controlled user told, input
# stops; Control again needs the controlled user's Allow.
prog_clear_calls
applied_view='^message .*"ack":1.*"mode":0\|^message .*"mode":0.*"ack":1'
n=$(hcount h "$applied_view")
hsay h "mode view"
hwait_count h "$applied_view" $((n + 1)) 10
_ctl_told_view() { prog_calls Notify | grep -q 'Turned to view mode'; }
_prog_poll 10 _ctl_told_view || fail "no \"Turned to view mode\" notice: $(prog_calls Notify)"
got=$(send_input h nothing)
[ "$got" = nothing ] || fail "after the controller turned to View its input still arrived ($got)"
hsay h "mode control"
sw=$(ctl_dialog "Control Request")
ctl_dialog_button "$sw" 2 1
got=$(send_input h arrived)
[ "$got" = arrived ] || fail "Control granted again: the controller's input did not arrive ($got)"

# Ctrl+Q on the controlled keyboard: back to View, the controller hears of it, input stops.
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

idle=$(idle_count)
hsay h close
hwait h '^session-end' 30

# A session allowed with Control in the request dialog takes the controller's input from the start.
ctl_wait_idle "$idle" 30
sleep 1
hsay h "connect control"
dlg=$(ctl_dialog "Remote Connection Request")
ctl_dialog_mode "$dlg" control
ctl_dialog_button "$dlg" 3 2
hwait_count h '^first-frame' 2 40
got=$(send_input h arrived)
[ "$got" = arrived ] || fail "a session allowed with Control: the controller's input did not arrive ($got)"
hsay h close
hwait_count h '^session-end' 2 30
echo "controlled modes: ok"
