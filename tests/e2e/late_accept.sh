#!/usr/bin/env bash
# A late acceptance: A asks B; on a link that has become far (seconds each way), A's user
# cancels and B's user allows, so the cancel and the acceptance cross. B's session ends as a
# closed one (its tool bar goes, "Connection ended", a "Connected" record) and A starts none (no
# controller window, its record says "Canceled"). By IP address and by code.
. "$RA_SOURCE_DIR/tests/e2e/lib.sh"
. "$RA_SOURCE_DIR/tests/harness/shaped-link.sh"
CONTROLLER=a

# The two computers (and the signaling service, on B) on a link whose delay the test sets.
work=$PROG_WORK pids=()
e2e_exit_hooks+=('kill "${pids[@]}" 2>/dev/null')
shaped_link late
RA_NETNS_A=$RA_NETNS_SA RA_IP_A=$RA_IP_SA RA_NETNS_B=$RA_NETNS_SB RA_IP_B=$RA_IP_SB
statuses() { e2e_records "$1" | cut -d'|' -f1 | paste -sd' '; }
_statuses_are() { [ "$(statuses "$1")" = "$2" ]; }
expect_statuses() { _prog_poll 10 _statuses_are "$1" "$2" || fail "$1's records: '$(statuses "$1")', not '$2'"; }
_no_bar() { ! on b _prog_find_window b 196 40 >/dev/null; }

e2e_signed_pair
code=$(e2e_code b)
e2e_step "both programs started and signed in; B's code is $code"

# crossing TARGET BUTTONS HOW N: A asks B for TARGET; on the far link A cancels and B allows
# (button BUTTONS - 1 of BUTTONS); the link is near again. N: the sessions B has had so far.
crossing() {
  local dlg
  e2e_idle_mark a
  e2e_connect a "$1"
  dlg=$(on b ctl_dialog "Remote Connection Request" 30)
  e2e_idle_mark b
  on b prog_clear_calls
  CTL_PROG=b on b ctl_dialog_mode "$dlg" control
  # From here each packet takes 4 s: A's cancel and B's Allow, clicked together, cross.
  shaped_delay 4000
  on a home_click "$WIN_a" "$HOME_CONNECT"
  on b ctl_dialog_button "$dlg" "$2" $(($2 - 1))
  e2e_idle a 10
  home_wait_count b 'Session state .* -> controlled' "$4" 20
  on b prog_window b 196 40 20 > /dev/null
  e2e_step "$3: on the far link A cancelled and B allowed"
  shaped_delay 0
  e2e_idle b 60
  _prog_poll 10 _no_bar || fail "B's tool bar stayed after the crossing $3"
  on b notice_wait "Connection ended" 10
  ! _prog_log_has a 'Session state .* -> controller loading' && ! on a _controller_window > /dev/null \
    || fail "A started a session for the request it cancelled"
  e2e_step "$3: the link is back; B's session ended, A has none"
}

# By code first: B's code is renewed at the end of a session closed by IP address.
crossing "$code" 2 "by code" 1
crossing "$E2E_IP_b" 3 "by IP address" 2
expect_statuses a "Canceled Canceled"
expect_statuses b "Connected Connected"
echo PASS
