#!/usr/bin/env bash
# A session broken by a cut in the middle of the wire (both hosts' own links stay up) ends as a
# broken one on both sides, whichever side's ICE notices: B ends it ("Connection ended", its
# record), A shows its disconnected page, and A's Reconnect within the window comes in on B
# without the request dialog. Two cuts: one that only A's ICE notices (all B sends to A is lost
# but its ICE checks, which A still answers), and the whole wire, which both notice.
. "$RA_SOURCE_DIR/tests/e2e/lib.sh"
. "$RA_SOURCE_DIR/tests/harness/shaped-link.sh"
CONTROLLER=a

work=$PROG_WORK pids=()
e2e_exit_hooks+=('kill "${pids[@]}" 2>/dev/null')
shaped_link breaks
RA_NETNS_A=$RA_NETNS_SA RA_IP_A=$RA_IP_SA RA_NETNS_B=$RA_NETNS_SB RA_IP_B=$RA_IP_SB
e2e_pair
e2e_step "both programs started"

_log_time() { grep -- "$2" "$PROG_WORK/$1.log" | sed -n "$(($3 + 1))s/^\(.\{24\}\).*/\1/p"; }

# name|what the middle drops|the sides whose ICE gives the link up
cases=(
  "only A's checks unanswered|answers-to-a|a"
  "the whole wire cut|on|a b"
)
n=0
for c in "${cases[@]}"; do
  IFS='|' read -r name cut noticing <<< "$c"
  n=$((n + 2))
  e2e_session
  e2e_idle_mark a; e2e_idle_mark b
  on b prog_clear_calls
  pages=$(home_log_count a 'Showing the disconnected page')
  a_lost=$(home_log_count a 'OnIceConnectionChange 5') b_lost=$(home_log_count b 'OnIceConnectionChange 5')
  shaped_drop "$cut"
  home_wait_count a 'Showing the disconnected page' $((pages + 1)) 60
  e2e_idle b 60
  if [[ " $noticing " == *" b "* ]]; then
    home_wait_count b 'OnIceConnectionChange 5' $((b_lost + 1)) 1
  else
    # B's ICE loses the link only after A's did, as A ends the session (the times of the first
    # matching lines since the cut).
    lost=$(_log_time b 'OnIceConnectionChange 5' "$b_lost") first=$(_log_time a 'OnIceConnectionChange 5' "$a_lost")
    [ -z "$lost" ] || [[ ! "$lost" < "$first" ]] || fail "$name: B's ICE lost the link at $lost, before A's at $first"
  fi
  on b notice_wait "Connection ended" 10
  e2e_step "$name: A shows its disconnected page; B ended the session and said so"
  shaped_drop off
  asked=$(home_log_count b 'Reconnect of the session that broke off')
  dialogs=$(home_log_count b 'Session state .* -> incoming dialog')
  e2e_reconnect
  home_wait_count b 'Reconnect of the session that broke off' $((asked + 1)) 30
  e2e_sees "$VIEW_a" "$E2E_COLOUR_b" 30
  [ "$(home_log_count b 'Session state .* -> incoming dialog')" = "$dialogs" ] \
    || fail "$name: B's user was asked about A's reconnect"
  e2e_step "$name: A clicked Reconnect; B let it in without asking, A sees B's screen"
  on a close_session "$VIEW_a"
  e2e_idle a
  e2e_idle b
  # Each side: the broken session's record and the reconnected one's.
  expect_statuses a "$(printf 'Connected %.0s' $(seq $n) | sed 's/ $//')"
  expect_statuses b "$(printf 'Connected %.0s' $(seq $n) | sed 's/ $//')"
done
echo PASS
