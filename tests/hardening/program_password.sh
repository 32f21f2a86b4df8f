#!/usr/bin/env bash
# The secure-mode password in the real program's "remote.ini": a value of the older, reversible
# form (AES under the installation key) is accepted once, on the file-transfer page, and replaced
# by its salted PBKDF2 hash; a password set anew on the basic page is stored only as such a hash.
# Judged from outside: the openssl tool recomputes the hash from the typed password, and
# decrypting the stored value with the installation key gives nothing of it.
set -u
. "$RA_SOURCE_DIR/tests/program/lib.sh"
prog_desktop

key=$(sed -n 's/^encryptionKey=//p' "$RA_SOURCE_DIR/data/remote-assistance.conf")
hexkey=$(printf '%s' "$key" | xxd -p)
ini() { prog_ini ctl SafeMode/password | sed 's/^"\(.*\)"$/\1/'; }
old=$(printf '%s' 'Secret-7' | openssl enc -aes-128-cfb -K "$hexkey" -iv "$hexkey" -nosalt | base64 -w0)

# hash_problem STORED PASSWORD: empty when STORED is a salted PBKDF2-HMAC-SHA256 of PASSWORD with
# at least 200 000 iterations that the installation key does not open; else what is wrong.
hash_problem() {
  local stored=$1 password=$2 scheme iter salt hash want part
  IFS='$' read -r scheme iter salt hash <<< "$stored"
  [ "$scheme" = pbkdf2-sha256 ] || { echo "not of the hash form: $stored"; return; }
  [ "$iter" -ge 200000 ] || { echo "only $iter iterations"; return; }
  [ "$(printf '%s' "$salt" | base64 -d | wc -c)" -ge 16 ] || { echo "salt too short"; return; }
  want=$(openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt "hexpass:$(printf '%s' "$password" | xxd -p)" \
    -kdfopt "hexsalt:$(printf '%s' "$salt" | base64 -d | xxd -p | tr -d '\n')" -kdfopt "iter:$iter" PBKDF2 |
    tr -d ':\n' | tr 'A-F' 'a-f')
  [ "$want" = "$(printf '%s' "$hash" | base64 -d | xxd -p | tr -d '\n')" ] || { echo "the hash is not PBKDF2 of the password"; return; }
  for part in "$stored" "$salt" "$hash"; do
    printf '%s' "$part" | base64 -d 2>/dev/null | openssl enc -d -aes-128-cfb -K "$hexkey" -iv "$hexkey" -nosalt 2>/dev/null |
      grep -aq "${password:0:3}" && { echo "the installation key decrypts part of the password"; return; }
  done
}

prog_set_ini ctl ConnectionMode/agreement true
prog_set_ini ctl ConnectionMode/agreementDate \
  "@ByteArray($(openssl md5 -binary "$RA_SOURCE_DIR/src/resources/agreement/agreement_CN.txt" | base64))"
prog_set_ini ctl SafeMode/isSafeMode true
prog_set_ini ctl SafeMode/password "$old"
prog_set_ini ctl SafeMode/allowAcceptFile true
prog_start ctl
win=$(prog_main_window ctl 30)

# The title bar's menu, its first entry: Settings.
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
prog_click "$win" 696 25
read -r wx wy <<< "$(prog_geometry "$win")"
read -r menu mw mh _ <<< "$(prog_popup_at ctl $((wx + 696 - 18)) $((wy + 25 + 18)))"
prog_menu_click "$menu" $((mw / 3)) $((mh * 14 / 100))
read -r settings sw sh _ <<< "$(prog_popup ctl)"

password_dialog() { prog_settings_dialog ctl "$settings"; }

# File transfer page: turning "Allow receiving files" off asks for the password.
prog_click "$settings" 43 105
sleep 0.5
prog_click "$settings" 626 93
dlg=$(password_dialog)
prog_click "$dlg" 150 127
prog_type 'Secret-7'
prog_shot "$dlg" hardening-password-dialog
prog_click "$dlg" 279 188
_migrated() { ini | grep -q '^pbkdf2-sha256\$'; }
_prog_poll 20 _migrated || fail "the older form was not replaced: $(ini)"
[ "$(prog_ini ctl SafeMode/allowAcceptFile)" = false ] || fail "the right password did not change the setting"
problem=$(hash_problem "$(ini)" 'Secret-7')
[ -z "$problem" ] || fail "after the first check: $problem"
[ -n "$(hash_problem "$(ini)" 'Secret-8')" ] || fail "the hash check takes a wrong password"
echo "older form replaced by its hash at its first right check: ok"

# Basic page: secure mode off keeps nothing to type; on again asks for a new password, stored
# as its hash only.
prog_click "$settings" 33 69
sleep 0.5
prog_click "$settings" 626 253
sleep 0.5
[ "$(prog_ini ctl SafeMode/isSafeMode)" = false ] || fail "secure mode still on"
prog_click "$settings" 626 253
dlg=$(password_dialog)
prog_new_password "$dlg" 'Fresh-42'
prog_shot "$dlg" hardening-password-create
first=$(ini)
prog_click "$dlg" 310 232
_replaced() { [ "$(ini)" != "$first" ]; }
_prog_poll 20 _replaced || fail "the new password was not stored"
problem=$(hash_problem "$(ini)" 'Fresh-42')
[ -z "$problem" ] || fail "the new password: $problem"
[ "$(prog_ini ctl SafeMode/isSafeMode)" = true ] || fail "secure mode not on with its new password"
echo "a new password is stored as its salted hash only: ok"
echo "2 passed, 0 failed"
