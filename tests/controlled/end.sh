#!/usr/bin/env bash
# Every way a controlled session ends, the real program as the controlled computer: the
# controller closes, the controlled user disconnects on the session page (with a click and with
# Return in the question), the controller is killed, the link is cut. Each returns the program
# to idle with exactly one "Connected" record whose duration matches the session, and the next
# session works.
set -u
. "$RA_SOURCE_DIR/tests/controlled/lib.sh"
prog_desktop
ctl_program
veth_a=$(ip -n "$RA_NETNS_A" -o link show type veth | awk -F'[ :@]+' '{print $2}')
trap 'ip -n "$RA_NETNS_A" link set "$veth_a" up 2>/dev/null; _prog_cleanup || exit 1' EXIT

seconds_of() { IFS=: read -r h m s <<< "$1"; echo $((10#$h * 3600 + 10#$m * 60 + 10#$s)); }

now_ms() { date +%s%3N; }

# start_session H: a request from harness H allowed in View. The session began after $clicked and
# ran at $framed (ms).
start_session() {
  local n=$(( $(hcount "$1" '^first-frame') + 1 ))
  hsay "$1" "connect view"
  local dlg; dlg=$(ctl_dialog "Remote Connection Request")
  ctl_dialog_mode "$dlg" view
  clicked=$(now_ms)
  ctl_dialog_button "$dlg" 3 2
  hwait_count "$1" '^first-frame' $n 40
  framed=$(now_ms)
  prog_window ctl 196 40 10 >/dev/null
  prog_wait_hidden "$CTL_MAIN" 30
}

# ending: the session's end is asked for now, so it ran at least from $framed to now.
ending() { ends_at=$(now_ms); }

# ended HOW RECORDS_BEFORE IDLE_BEFORE: the program is idle again, with one more record, a
# "Connected" one whose duration is the session's: no shorter than from the first frame to the
# end's cause, no longer than from the click that allowed it to the return to idle.
ended() {
  local how=$1 before=$2 idle=$3
  _prog_poll 90 _ctl_idle_past "$idle" || fail "$how: the program did not return to idle"
  local least=$(((ends_at - framed) / 1000 - 1)) most=$(((($(now_ms) - clicked) + 999) / 1000))
  # Idle is logged just before the bar goes from the X server.
  _prog_poll 30 prog_no_window ctl 196 40 1 || fail "$how: the tool bar is still shown"
  prog_no_window ctl 196 40 2 || fail "$how: the tool bar came back"
  local rows; rows=$(records_ctl)
  [ "$(echo "$rows" | grep -c .)" = $((before + 1)) ] || fail "$how: not exactly one new record: $rows"
  local last; last=$(echo "$rows" | tail -n1)
  IFS='|' read -r status time mode partner <<< "$last"
  [ "$status|$mode|$partner" = "Connected|1|$RA_IP_A" ] || fail "$how: record $last"
  local s; s=$(seconds_of "$time")
  [ "$s" -ge "$least" ] && [ "$s" -le "$most" ] || fail "$how: duration $time, not within $least to $most s"
  echo "$how: $last ($least to $most s)"
}

ctl_harness h
# The controller closes.
# The program is held up for a while, as a busy machine does: the record still holds the session's
# whole duration.
start_session h; sleep 1
kill -STOP "$PID_ctl"; sleep 5; kill -CONT "$PID_ctl"
sleep 1
before=$(records_ctl | grep -c .); idle=$(idle_count)
ending
hsay h close
ended "controller closes" "$before" "$idle"

# The controlled user disconnects on the session page (shown again by starting the program).
start_session h; sleep 2
PROG_NS=$RA_NETNS_B prog_run ctl
[ "$PROG_RC" = 255 ] || fail "the second start ended with $PROG_RC, not as a second instance"
prog_wait_viewable "$CTL_MAIN" 30
sleep 0.5
prog_shot "$CTL_MAIN" controlled-session-page
before=$(records_ctl | grep -c .); idle=$(idle_count)
prog_click "$CTL_MAIN" 593 436
_ctl_question() { prog_windows ctl | awk '$2 != 800 && $2 != 196 && !($2 <= 64 && $3 <= 64) {print $1; exit}' | grep .; }
prog_wait_window 10 "no disconnect question" _ctl_question >/dev/null
sleep 0.3
ending
ctl_dialog_button "$(_ctl_question)" 2 1
hwait h '^session-end flag=DisconnectExit' 20
ended "controlled disconnects" "$before" "$idle"

# The same question answered with Return: its default, Disconnect.
start_session h; sleep 2
PROG_NS=$RA_NETNS_B prog_run ctl
prog_wait_viewable "$CTL_MAIN" 30
sleep 0.5
before=$(records_ctl | grep -c .); idle=$(idle_count)
prog_click "$CTL_MAIN" 593 436
question=$(prog_wait_window 10 "no disconnect question" _ctl_question)
sleep 0.3
ending
xdotool windowactivate --sync "$question" >/dev/null 2>&1 || true
prog_key Return
hwait_count h '^session-end flag=DisconnectExit' 2 20
ended "controlled disconnects with Return" "$before" "$idle"

# The controller is killed.
start_session h; sleep 2
before=$(records_ctl | grep -c .); idle=$(idle_count)
ending
kill -9 "$PID_h"
ended "controller killed" "$before" "$idle"

# The link is cut (and put back for the next session).
ctl_harness h2
start_session h2; sleep 2
before=$(records_ctl | grep -c .); idle=$(idle_count)
ending
ip -n "$RA_NETNS_A" link set "$veth_a" down
ended "link cut" "$before" "$idle"
ip -n "$RA_NETNS_A" link set "$veth_a" up
ip netns exec "$RA_NETNS_A" ping -c1 -W5 "$RA_IP_B" >/dev/null || fail "the link did not come back"

# A session after all of them works and ends normally.
hwait h2 '^session-end' 60
start_session h2; sleep 1
before=$(records_ctl | grep -c .); idle=$(idle_count)
ending
hsay h2 close
ended "session after the others" "$before" "$idle"
echo "controlled session ends: ok"
