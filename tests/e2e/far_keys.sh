#!/usr/bin/env bash
# A helps B with Control over a far link (400 ms round trip). What A types arrives whole and in
# order; a letter held a second is typed on B about as often with a 3 s outage from the press on
# as without one (B's X server does not repeat it through the stall), and nothing stays held.
# A's controller window says, during the outage, that its input is not reaching B, and takes
# the notice away once B answers again.
. "$RA_SOURCE_DIR/tests/e2e/lib.sh"
. "$RA_SOURCE_DIR/tests/harness/shaped-link.sh"
CONTROLLER=a

work=$PROG_WORK pids=()
e2e_exit_hooks+=('kill "${pids[@]}" 2>/dev/null')
shaped_link farkeys
RA_NETNS_A=$RA_NETNS_SA RA_IP_A=$RA_IP_SA RA_NETNS_B=$RA_NETNS_SB RA_IP_B=$RA_IP_SB

e2e_computer a "$RA_NETNS_A" "$RA_IP_A" '#3366cc'
e2e_computer b "$RA_NETNS_B" "$RA_IP_B" '#b86838'
e2e_textwindow b 40 40 460 300 '#40a040'
e2e_helps_b
shaped_delay 200
e2e_step "the link between A and B is now 400 ms there and back"

_text_since() { e2e_text_since "$1" | sed -n 's/^text //p' | tr -d '\n'; }
_typed() { [ "$(_text_since "$1")" = "$2" ]; }
text='Far Link: 48 characters, typed WHOLE & in order!'
mark=$(e2e_text_lines)
on a prog_type "$text"
_prog_poll 60 _typed "$mark" "$text" || fail "B's window composed '$(_text_since "$mark")', not '$text'"
_prog_poll 10 e2e_free b || fail "A's typing stays held on B: $(tr '\n' ' ' < "$PROG_WORK/b-held.txt")"
e2e_step "A typed ${#text} characters; B's window got them whole and in order"

# hold_x [outage]: A holds x a second, with the link cut for 3 s from the press when asked; the
# number of x B's window got before A's click after it (input arrives in order) in $typed.
_clicked() { e2e_text_since "$1" | grep -q '^button 1 at'; }
hold_x() {
  local mark; mark=$(e2e_text_lines)
  if [ "${1:-}" = outage ]; then
    local notices; notices=$(prog_log_count a 'Showing the unanswered-input notice')
    # The hold is the same second as without the outage; the cut follows the press at once.
    DISPLAY=$E2E_DISPLAY_a xdotool keydown x sleep 1 keyup x &
    local hold=$!
    shaped_drop on
    wait "$hold"
    notices=$((notices + 1))
    prog_wait_log_count a 'Showing the unanswered-input notice' "$notices" 3
    sleep 1.6
    shaped_drop off
    prog_wait_log_count a 'Hiding the unanswered-input notice' "$notices" 20
  else
    DISPLAY=$E2E_DISPLAY_a xdotool keydown x sleep 1 keyup x
  fi
  e2e_click_b 240 140
  _prog_poll 60 _clicked "$mark" || fail "A's click after the held x did not reach B"
  typed=$(e2e_text_since "$mark" | sed '/^button 1 at/q' | grep -c '^key x$' || true)
  _prog_poll 10 e2e_free b || fail "x held on A stays held on B: $(tr '\n' ' ' < "$PROG_WORK/b-held.txt")"
}
hold_x
plain=$typed
e2e_step "x held a second on A was typed $plain times on B"
hold_x outage
[ "$typed" -ge $((plain - 3)) ] && [ "$typed" -le $((plain + 3)) ] \
  || fail "x held a second on A with a 3 s outage was typed $typed times on B, without the outage $plain"
e2e_step "x held a second with a 3 s outage from the press: typed $typed times on B; A's window said input was not reaching B"
echo PASS
