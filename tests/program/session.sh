#!/usr/bin/env bash
# The program with a request or a session up, the session harness as its partner: Exit asks
# first, Cancel keeps everything, Exit ends the pending request or the session (close handshake
# and record) and quits; the notices of a Control session as the
# notification service receives them; a "dbusstart" instance asked during a session answers busy
# and keeps running.
. "$RA_SOURCE_DIR/tests/home/home-lib.sh"
. "$RA_SOURCE_DIR/tests/controlled/lib.sh"
prog_desktop

# The exit question: a window of NAME's that is neither its main window, its tray icon, its floating
# tool bar (196 px wide) nor window EXCEPT.
_popup() {
  prog_windows "$1" | awk -v x="$2" '$1 != x && !($2 == 800 && $3 == 560) && $2 > 64 && $2 != 196 {print; exit}' | grep .
}
_question() { _popup "$@" | cut -d' ' -f1; }
question() { prog_wait_window 10 "no question or menu" _popup "$1" "${2:-0}" >/dev/null; sleep 0.3; _question "$1" "${2:-0}"; }
# The tray menu's Exit (a controlled session hides the main window to the tray).
exit_from_tray() {
  local menu mw mh
  prog_click "$(prog_tray_icon ctl)" 8 8 3
  prog_wait_window 10 "no tray menu" _popup ctl 0 >/dev/null
  sleep 0.3
  read -r menu mw mh _ <<< "$(_popup ctl 0)"
  prog_menu_click "$menu" $((mw / 3)) $((mh / 2))
}
A=$RA_IP_A

# --- an outgoing request pending: Cancel keeps it, Exit cancels it (its record) and quits ------
# The partner, listening in B, lets the request wait.
PROG_NS=$RA_NETNS_B prog_harness p --listen --answer control --answer-delay 300 --run-seconds 300
prog_wait_log p '^ready' 20
home_accept_agreement out
PROG_NS=$RA_NETNS_A prog_start out
OUT_MAIN=$(prog_main_window out 30)
prog_wait_log out "main server start successfully" 30
home_click "$OUT_MAIN" "$HOME_GIVE_HELP"
sleep 0.3
home_type "$OUT_MAIN" "$RA_IP_B"
home_click "$OUT_MAIN" "$HOME_CONNECT"
prog_wait_log p '^request ' 20
prog_title_menu out "$OUT_MAIN" 64
q=$(question out)
prog_shot "$q" app_exit_question
ctl_dialog_button "$q" 2 0
prog_wait_hidden "$q" 30
sleep 1
prog_alive out || fail "Cancel quit the program"
prog_log_has_not() { ! grep -q -- "$2" "$PROG_WORK/$1.log"; }
prog_log_has_not p '^cancel\|request-cancel\|withdrawn' || fail "Cancel withdrew the request"
prog_title_menu out "$OUT_MAIN" 64
q=$(question out)
ctl_dialog_button "$q" 2 1
prog_wait_exit out 10
[ "$PROG_RC" = 0 ] || fail "Exit with a request pending: exit status $PROG_RC"
out_records=$(records "$(prog_home out)/.local/share/nimbra/velmo-remote-assistance/db/record.db")
[ "$(echo "$out_records" | cut -d'|' -f1)" = Canceled ] || fail "the cancelled request's record: $out_records"
prog_stop p
echo "exit with a request pending: ok"

# --- a Control session up: its notices; Exit closes it with its handshake and record ------------
prog_clear_calls
ctl_program
ctl_harness h2
hsay h2 "connect control"
dlg=$(ctl_dialog "Remote Connection Request")
ctl_dialog_mode "$dlg" control
ctl_dialog_button "$dlg" 3 2
hwait h2 '^first-frame' 40
# The ordinary notice and the hotkey notice, argument by argument; id 1 is the hotkey notice's.
notice='["velmo-remote-assistance",0,"velmo-remote-assistance","Remote Assistance","Connected with '$A' successfully",[],{"x-nimbra-action-_open":""},3000]'
hotkey='["velmo-remote-assistance",1,"velmo-remote-assistance","Remote Assistance","Press Ctrl + Q to exit the control mode",[],{"x-nimbra-action-_open":""},30000]'
args_of() { prog_calls "$1" | python3 -c 'import json,sys; [print(json.dumps(c["args"], separators=(",", ":"))) for c in json.load(sys.stdin)]'; }
_has_notices() { args_of Notify | grep -qxF "$notice" && args_of Notify | grep -qxF "$hotkey"; }
_prog_poll 10 _has_notices || fail "the session's notices: $(args_of Notify)"

# Ctrl+Q takes Control back: the hotkey notice is closed by its id.
xdotool windowactivate --sync "$CTL_MAIN" >/dev/null 2>&1 || true
prog_key ctrl+q
_closed() { [ "$(args_of CloseNotification | head -n1)" = "[1]" ]; }
_prog_poll 10 _closed || fail "the hotkey notice was not closed with id 1: $(args_of CloseNotification)"
echo "notices: ok"

exit_from_tray
q=$(question ctl)
ctl_dialog_button "$q" 2 0
prog_wait_hidden "$q" 30
sleep 1
prog_alive ctl || fail "Cancel quit the program during a session"
[ "$(hcount h2 '^session-end')" = 0 ] || fail "Cancel ended the session"
exit_from_tray
q=$(question ctl)
ctl_dialog_button "$q" 2 1
hwait h2 '^session-end' 20
prog_wait_exit ctl 20
[ "$PROG_RC" = 0 ] || fail "Exit with a session up: exit status $PROG_RC"
[ "$(records_ctl | tail -n1 | cut -d'|' -f1)" = Connected ] || fail "the session's record: $(records_ctl)"
echo "exit with a session up: ok"

# --- a "dbusstart" instance with a session up keeps running when given a bad address ----------
ctl_accept_agreement ds
PROG_NS=$RA_NETNS_B prog_start ds dbusstart
prog_wait_log ds "main server start successfully" 30
ctl_harness h3
hsay h3 "connect view"
dlg=$(ctl_dialog "Remote Connection Request")
CTL_PROG=ds ctl_dialog_mode "$dlg" view
ctl_dialog_button "$dlg" 3 2
hwait h3 '^first-frame' 40
# Busy with a session, it answers 2 before it looks at the address.
answer=$(prog_provide ds 10.0.0.300)
[ "$answer" = 2 ] || fail "ProvideRemote during a session must answer 2, not '$answer'"
sleep 3
prog_alive ds || fail "the dbusstart instance quit under a running session"
hsay h3 close
hwait h3 '^session-end' 20
echo "dbusstart with a session up: ok"
