#!/usr/bin/env bash
# The keyboard in the secure-mode password dialogs of the real program's settings: Return does
# what Save or OK does, with their checks and messages, and Escape cancels. Judged from outside,
# by the dialogs' windows and "remote.ini".
set -u
. "$RA_SOURCE_DIR/tests/program/lib.sh"
prog_desktop

prog_set_ini ctl ConnectionMode/agreement true
prog_set_ini ctl ConnectionMode/agreementDate \
  "@ByteArray($(openssl md5 -binary "$RA_SOURCE_DIR/src/resources/agreement/agreement_CN.txt" | base64))"
prog_start ctl
win=$(prog_main_window ctl 30)
prog_title_menu ctl "$win" 14
read -r settings _ <<< "$(prog_popup ctl)"

password_dialog() { prog_settings_dialog ctl "$settings"; }
_dialog_gone() { ! _prog_viewable "$1"; }
# gone DLG WHAT: the dialog closed within 10 s.
gone() { _prog_poll 10 _dialog_gone "$1" || fail "$2: the dialog is still open"; }
setting() { prog_ini ctl "$1"; }
_setting_is() { [ "$(setting "$1")" = "$2" ]; }
# setting_becomes KEY VALUE WHAT: remote.ini holds it within 10 s (the program writes it a moment
# after the change).
setting_becomes() { _prog_poll 10 _setting_is "$1" "$2" || fail "$3 ($1 is '$(setting "$1")')"; }

# Basic page: switching Secure mode on asks for a password twice; Return saves it.
prog_click "$settings" 33 69
sleep 0.5
prog_click "$settings" 626 253
dlg=$(password_dialog)
prog_new_password "$dlg" 'Fresh-42'
prog_shot "$dlg" program-keys-create
prog_key Return
gone "$dlg" "Return in the create dialog"
setting_becomes SafeMode/isSafeMode true "Return in the create dialog did not turn Secure mode on"
[ -n "$(setting SafeMode/password)" ] || fail "Return in the create dialog stored no password"
echo "Return in the create dialog saves: ok"

# File transfer page: "Allow sending files" asks for the password.
prog_click "$settings" 43 105
sleep 0.5
send_switch() {
  prog_click "$settings" 626 141
  dlg=$(password_dialog)
  prog_click "$dlg" 150 127
}

# A wrong one: the dialog stays, tells so under the field (a tip window of its own), and the
# setting is as it was.
send_switch
prog_type 'Wrong-99'
prog_key Return
_tip() { prog_over_settings ctl "$settings" | grep -vx "$dlg" | head -n1 | grep .; }
tip=$(prog_wait_window 10 "Return with a wrong password showed no message" _tip)
import -window root "png:$PROG_ART/program-keys-wrong-password.png" || true
_prog_viewable "$dlg" || fail "Return with a wrong password closed the dialog"
[ "$(setting SafeMode/allowSendFile)" = false ] || fail "a wrong password changed the setting"
# The tip holds the pointer and keyboard while it shows.
prog_wait_hidden "$tip" 10
echo "Return with a wrong password tells so: ok"

# Escape cancels: the dialog goes and the setting stays.
prog_key Escape
gone "$dlg" "Escape in the check dialog"
[ "$(setting SafeMode/allowSendFile)" = false ] || fail "Escape changed the setting"

# The right one, then Return: the switch and the setting change.
send_switch
prog_type 'Fresh-42'
prog_key Return
gone "$dlg" "Return with the right password"
setting_becomes SafeMode/allowSendFile true "Return with the right password did not allow sending files"
echo "Return with the right password switches: ok"
echo PASS
