#!/usr/bin/env bash
# The helped user ends the session on its session page (Disconnect, and yes), by IP address and
# by code: the helper's controller window counts "Connection ended" down, then closes, and the
# helper's main window comes back. Both sides hold one "Connected" record per session.
. "$RA_SOURCE_DIR/tests/e2e/lib.sh"
CONTROLLER=a

e2e_signed_pair
code=$(e2e_code b)
e2e_step "both programs started and signed in; B's code is $code"

# b_disconnects: B's user brings back the main window from the tray, clicks Disconnect on the
# session page and answers the question yes.
_question() { on b prog_windows b | awk '$2 != 800 && $2 != 196 && !($2 <= 64 && $3 <= 64) {print $1; exit}' | grep .; }
b_disconnects() {
  on b prog_click "$(on b prog_tray_icon b)" 8 8
  on b prog_wait_viewable "$WIN_b" 30
  sleep 0.5
  on b prog_click "$WIN_b" 593 436
  prog_wait_window 10 "B's Disconnect asked nothing" _question >/dev/null
  sleep 0.3
  on b ctl_dialog_button "$(_question)" 2 1
}

# a_sees_end N HOW: A's N-th end countdown for the partner's disconnect ran to its end (the window
# counting down is what brings the main window back), after which A is idle with its main window
# shown and no controller window.
a_sees_end() {
  home_wait_count a 'Session state .* -> end countdown (partner disconnected)' "$1" 20
  e2e_step "B disconnected $2; A's controller window counts down"
  on a prog_wait_viewable "$WIN_a" 20
  home_wait_count a 'Session state end countdown -> idle (end shown)' "$1" 10
  _prog_poll 10 on a no_controller_window 1 || fail "A's controller window stayed after its countdown"
  e2e_step "A's countdown ran out; its main window is back"
}

# --- by IP address ---------------------------------------------------------------------------
e2e_session
e2e_step "A sees B's screen in a session by IP address"
b_disconnects
a_sees_end 1 "by IP address"

# --- by code ---------------------------------------------------------------------------------
e2e_session "$code"
e2e_step "A sees B's screen in a session by code"
b_disconnects
a_sees_end 2 "by code"

statuses() { e2e_records "$1" | cut -d'|' -f1 | paste -sd' '; }
_both_recorded() { [ "$(statuses a)" = "Connected Connected" ] && [ "$(statuses b)" = "Connected Connected" ]; }
_prog_poll 10 _both_recorded || fail "records: A '$(statuses a)', B '$(statuses b)'"
echo PASS
