#!/usr/bin/env bash
# Faults: both computers signed in to the stand-in signaling service. In a session by IP address
# the link between them is cut: A shows its reconnect page, and with the link back Reconnect
# restores the video. B's program is killed: A shows its disconnected page, whose window closes
# without a question. The signaling
# service restarts: both sign in again, and a session by B's new code works. Each part ends with
# both programs at idle and their records written.
. "$RA_SOURCE_DIR/tests/e2e/lib.sh"
CONTROLLER=a

# A's end of the link between the namespaces.
h=${RA_NETNS_A#ra}; h=${h%a}
link() { ip -n "$RA_NETNS_A" link set "v${h}a" "$1"; }
e2e_exit_hooks+=("link up")

e2e_signaling
e2e_pair
on a home_sign_in
on b home_sign_in
home_wait_count signaling 'signed in as' 2 30
e2e_step "both programs started and signed in to the signaling service"

# --- the link cut during a session -------------------------------------------------------------
e2e_session
e2e_step "A sees B's screen in a session by IP address"
e2e_idle_mark b
link down
prog_wait_log a 'Showing the disconnected page' 40
e2e_idle b 40
sleep 1
e2e_step "the link between A and B is cut; A shows its reconnect page"
link up
sleep 1
n=$(home_log_count b 'Reconnect of the session that broke off')
e2e_reconnect
home_wait_count b 'Reconnect of the session that broke off' $((n + 1)) 30
e2e_sees "$VIEW_a" "$E2E_COLOUR_b" 30
e2e_step "the link is back; A clicked Reconnect and sees B's screen again"
e2e_idle_mark a; e2e_idle_mark b
on a close_session "$VIEW_a"
e2e_idle a
e2e_idle b
e2e_step "A closed the session; both are idle"

# --- B's program killed ------------------------------------------------------------------------
sleep 1
e2e_session
e2e_idle_mark a
broken=$(home_log_count a 'Showing the disconnected page')
kill -9 "$PID_b"
# The partner's connection closing without a word is a break, as the cut above was: A shows its
# disconnected page, and its window closes there without the disconnect question.
home_wait_count a 'Showing the disconnected page' $((broken + 1)) 30
e2e_step "B's program was killed; A shows its disconnected page"
read -r w _ <<< "$(on a window_size "$VIEW_a")"
on a prog_click "$VIEW_a" $((w - 24)) 25
e2e_idle a 30
_prog_poll 10 on a no_controller_window 1 || fail "A's controller window stayed after its close button"
on a _dialog_window >/dev/null && fail "closing A's disconnected page asked a question"
e2e_step "A closed its window on the disconnected page without a question"
e2e_start b
e2e_idle_mark b
home_wait_count b 'Connected to server' 2 30
e2e_step "B's program started again"

# --- the signaling service restarted -----------------------------------------------------------
for c in a b; do eval "up_$c=\$(home_log_count $c 'Connected to server') down_$c=\$(home_log_count $c 'Disconnected from server')"; done
kill "$E2E_SIGNALING_PID"; wait "$E2E_SIGNALING_PID" 2>/dev/null || true
home_wait_count a 'Disconnected from server' $((down_a + 1)) 30
home_wait_count b 'Disconnected from server' $((down_b + 1)) 30
e2e_signaling
home_wait_count a 'Connected to server' $((up_a + 1)) 60
home_wait_count b 'Connected to server' $((up_b + 1)) 60
home_wait_count signaling 'signed in as' 2 60
e2e_show b
code=$(e2e_code b)
e2e_step "the signaling service restarted; both signed in again; B's code is $code"
e2e_session "$code"
e2e_step "A asked for B's code through the restarted service; A sees B's screen"
e2e_idle_mark a; e2e_idle_mark b
on a close_session "$VIEW_a"
e2e_idle a
e2e_idle b
e2e_step "A closed the session; both are idle"
# A has one record for each session, the reconnected one included; B none for the session its
# killed program could not end.
expect_statuses a "Connected Connected Connected Connected"
expect_statuses b "Connected Connected Connected"
echo PASS
