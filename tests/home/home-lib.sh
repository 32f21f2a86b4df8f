# Helpers of the home page's program tests, on top of tests/program/lib.sh: the stand-in signaling
# service, the stand-in services' account and addresses, and the places of the page's controls.
. "$RA_SOURCE_DIR/tests/program/lib.sh"

# Where the home page's controls are, in main-window coordinates (the page starts under the
# window's 50 px title bar).
HOME_TOP=50
home_xy() { echo "$1 $(($2 + HOME_TOP))"; }
HOME_GET_HELP=$(home_xy 541 108)
HOME_GIVE_HELP=$(home_xy 651 108)
HOME_INPUT=$(home_xy 597 265)
HOME_CONNECT=$(home_xy 597 337)
HOME_IP_ROW=$(home_xy 580 230)
HOME_CODE_ROW=$(home_xy 580 287)

# home_click WIN "X Y": a click on a control.
home_click() { local xy=($2); prog_click "$1" "${xy[0]}" "${xy[1]}"; }

# home_type WIN TEXT: replaces the connect box's text. An alert tip still up is a popup that holds
# the keyboard: Escape closes it first.
home_type() {
  prog_key Escape
  sleep 0.2
  home_click "$1" "$HOME_INPUT"
  prog_key ctrl+a BackSpace
  [ -n "$2" ] && prog_type "$2"
  return 0
}

_home_control() {
  gdbus call --session -d com.nimbra.test.FakeDesktopServices -o /FakeDesktopServices \
    -m "com.nimbra.test.FakeDesktopServices.$1" "${@:2}" >/dev/null || fail "stand-in control $1 failed"
}

# home_addresses ADDRESS...: the desktop network service's active connections from now on.
home_addresses() {
  local items=() i=0 a
  for a in "$@"; do
    items+=("{\"ConnectionName\":\"c$i\",\"IPv4\":{\"Addresses\":[{\"Address\":\"$a\",\"Prefix\":24}]}}")
    i=$((i + 1))
  done
  local json; json="[$(IFS=,; echo "${items[*]}")]"
  _home_control SetReply org.nimbra.orlet.Network1 GetActiveConnectionInfo "<'$json'>"
}

# home_sign_in / home_sign_out: the desktop account signs in or out.
home_sign_in() {
  _home_control SetUserInfo "<{'IsLoggedIn': <true>, 'Username': <'tester'>, 'Nickname': <'Tester'>, 'UserID': <'1001'>, 'ProfileImage': <''>}>"
}
home_sign_out() { _home_control SetUserInfo "<{'IsLoggedIn': <false>}>"; }

# home_signaling_server [OPTIONS...]: the stand-in signaling service on a free port; the programs
# started afterwards trust and reach it. Its log is $HOME_SIGNALING_LOG.
HOME_SERVERS=0
home_signaling_server() {
  HOME_SERVERS=$((HOME_SERVERS + 1))
  HOME_SIGNALING_LOG=$PROG_WORK/signaling-$HOME_SERVERS.log
  local pki=$PROG_WORK/pki out=$HOME_SIGNALING_LOG
  [ -f "$pki/server.pem" ] || bash "$RA_SOURCE_DIR/tools/signaling-server/make-certs.sh" "$pki" > /dev/null 2>&1 \
    || fail "cannot make the test certificates"
  : > "$out"
  "$RA_BUILD_DIR/bin/signaling-server" --cert "$pki/server.pem" --key "$pki/server.key" --port 0 "$@" > "$out" 2>&1 &
  _prog_pids+=($!)
  _home_listening() { grep -q "listening on" "$out"; }
  _prog_poll 20 _home_listening || fail "the stand-in signaling service did not start"
  export RA_SIGNALING_HOST=127.0.0.1
  RA_SIGNALING_PORT=$(sed -n 's/.*listening on .*:\([0-9]*\).*/\1/p' "$out" | head -1)
  export RA_SIGNALING_PORT RA_SIGNALING_CA_FILE=$pki/ca.pem
}

# home_accept_agreement NAME: the agreement as accepted for the current text, before the start.
home_accept_agreement() {
  prog_set_ini "$1" ConnectionMode/agreement true
  prog_set_ini "$1" ConnectionMode/agreementDate "$(home_agreement_digest)"
}

# The digest the program stores when the agreement is accepted.
home_agreement_digest() {
  openssl dgst -md5 -binary "$RA_SOURCE_DIR/src/resources/agreement/agreement_CN.txt" | base64
}

# home_log_count NAME PATTERN: how many lines of NAME's output match.
home_log_count() { grep -c -- "$2" "$PROG_WORK/$1.log" 2>/dev/null || true; }

# home_wait_count NAME PATTERN N SECONDS: waits for at least N matching lines.
home_wait_count() {
  _home_enough() { [ "$(home_log_count "$1" "$2")" -ge "$3" ]; }
  _prog_poll "$4" _home_enough "$1" "$2" "$3" || fail "$1: fewer than $3 lines matching '$2' within $4 s"
}

# home_clipboard: the text on the X clipboard.
home_clipboard() { xclip -o -selection clipboard 2>/dev/null; }

# home_calls: the stand-in services' record of calls, one JSON array (no Python: it is slow to
# start on a loaded machine, and the waits poll this).
home_calls() {
  gdbus call --session -d com.nimbra.test.FakeDesktopServices -o /FakeDesktopServices \
    -m com.nimbra.test.FakeDesktopServices.Calls | sed "s/^('//; s/',)\$//"
}
