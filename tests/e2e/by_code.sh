#!/usr/bin/env bash
# By identification code through the stand-in signaling service: both computers signed in, B's
# code copied from its Get Help page, A types it; B allows with Control; A sees B's screen, works
# the window there and chats; B disconnects on its session page. Both end idle with one
# "Connected" record each.
. "$RA_SOURCE_DIR/tests/e2e/lib.sh"
CONTROLLER=a

e2e_computer a "$RA_NETNS_A" "$RA_IP_A" '#3366cc'
e2e_computer b "$RA_NETNS_B" "$RA_IP_B" '#b86838'
e2e_signaling
e2e_textwindow b 40 40 460 300 '#40a040'
e2e_start a
e2e_start b
e2e_sign_in a alice 1001
e2e_sign_in b bob 1002
code=$(e2e_code b)
e2e_step "both signed in; B copied its identification code $code from its Get Help page"

e2e_allowed "$code" "by its code" 2

e2e_works_b code
on a click_tool "$E2E_VIEW" chat
achat=$(on a chat_window)
on a prog_type "hello by code"
on a prog_key Return
bchat=$(on b prog_window b 550 500 10)
e2e_step "A clicked and typed into the window on B and chatted"
on a prog_close "$achat"
on b prog_close "$bchat"
on b prog_wait_hidden "$bchat" 30

# B's user brings back the main window from the tray: its session page, Disconnect, and yes.
on b prog_click "$(on b prog_tray_icon b)" 8 8
on b prog_wait_viewable "$WIN_b" 30
sleep 0.5
e2e_step "B opened its session page"
on b prog_click "$WIN_b" 593 436
# The question: neither the main window, the floating tool bar nor the tray icon.
_question() { on b prog_windows b | awk '$2 != 800 && $2 != 196 && !($2 <= 64 && $3 <= 64) {print $1; exit}' | grep .; }
prog_wait_window 10 "B's Disconnect asked nothing" _question >/dev/null
sleep 0.3
on b ctl_dialog_button "$(_question)" 2 1
e2e_idle a
e2e_idle b
# One "Connected" record each: outgoing (mode 0) on A, incoming (mode 1) on B.
[ "$(e2e_records a | cut -d'|' -f1,3)" = "Connected|0" ] || fail "A's records: $(e2e_records a)"
[ "$(e2e_records b | cut -d'|' -f1,3)" = "Connected|1" ] || fail "B's records: $(e2e_records b)"
e2e_step "B disconnected; both are idle again (their windows in the tray) with one Connected record each"
