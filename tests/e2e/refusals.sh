#!/usr/bin/env bash
# Refusals: A asks B by IP address and B declines; A asks again and B leaves the request alone for
# its 60 s; A asks a third time and B allows, and while they are in session a third computer C
# asking B is told B is busy, without a dialog on B. After A closes, B answers A's next request
# with Add to Blacklist, and A's request after that is refused with no dialog on B. Each refusal
# shows its text on the asker's home page; both end idle with their records.
. "$RA_SOURCE_DIR/tests/e2e/lib.sh"
CONTROLLER=a

REFUSED='Status line: "Connection failed: the remote computer does not allow the connection"'
BUSY='Status line: "The computer is in remote session, please try later"'
# ask: A asks B; prints B's request dialog.
ask() {
  e2e_connect a "$E2E_IP_b"
  on b ctl_dialog "Remote Connection Request"
}
# statuses NAME: NAME's record statuses, oldest first, on one line.
statuses() { e2e_records "$1" | cut -d'|' -f1 | paste -sd' '; }
_statuses_are() { [ "$(statuses "$1")" = "$2" ]; }
expect_statuses() { _prog_poll 10 _statuses_are "$1" "$2" || fail "$1's records: '$(statuses "$1")', not '$2'"; }

e2e_pair
e2e_step "both programs started, at their home pages"

# --- Decline -----------------------------------------------------------------------------------
dlg=$(ask)
e2e_step "A asked B; B is asked"
on b ctl_dialog_button "$dlg" 3 1
home_wait_count a "$REFUSED" 1 15
e2e_step "B declined; A's home page says B does not allow the connection"
expect_statuses a "Rejected"
expect_statuses b "Rejected"

# --- left alone for 60 s -----------------------------------------------------------------------
sleep 1
dlg=$(ask)
on b _prog_poll 75 _prog_unviewable "$dlg" || fail "B's request dialog is still open after 75 s"
home_wait_count a "$REFUSED" 2 15
e2e_step "B let the request run out (60 s); the dialog closed and A was refused"
expect_statuses a "Rejected Not answered"
expect_statuses b "Rejected Not answered"

# --- a third computer asks B while B is in session with A --------------------------------------
e2e_third_computer c '#7a3fa0'
e2e_start c
on c home_addresses "$RA_IP_C"
sleep 1
e2e_session
e2e_step "B allowed A with Control; A sees B's screen"
e2e_connect c "$RA_IP_BC"
home_wait_count c "$BUSY" 1 20
on b ctl_no_dialog "Remote Connection Request" || fail "B was asked while in session"
e2e_step "C asked B while busy; C's home page says B is in a session, B was not asked"
e2e_sees "$VIEW_a" "$E2E_COLOUR_b" 10
e2e_idle_mark a; e2e_idle_mark b
on a close_session "$VIEW_a"
e2e_idle a
e2e_idle b
e2e_step "A closed the session; both are idle"
expect_statuses a "Rejected Not answered Connected"

# --- Add to Blacklist ----------------------------------------------------------------------------
sleep 1
dlg=$(ask)
on b ctl_dialog_button "$dlg" 3 0
home_wait_count a "$REFUSED" 3 15
e2e_step "B answered with Add to Blacklist; A was refused"
[ "$(e2e_blacklist b)" = "$RA_IP_A|1" ] || fail "B's blacklist: $(e2e_blacklist b)"
sleep 1
e2e_connect a "$E2E_IP_b"
home_wait_count a "$REFUSED" 4 15
on b ctl_no_dialog "Remote Connection Request" || fail "B was asked by a blacklisted computer"
[ "$(e2e_blacklist b)" = "$RA_IP_A|2" ] || fail "B's blacklist after the blocked request: $(e2e_blacklist b)"
e2e_step "A asked again; B refused it without asking"
expect_statuses a "Rejected Not answered Connected Rejected Rejected"
expect_statuses c "Not answered"
expect_statuses b "Rejected Not answered Connected Blocked Blocked"
echo PASS
