#!/usr/bin/env bash
# A helps B with Control and holds keys in its controller window; the focus then goes to another
# window of A's, where A lets go of them. Nothing stays down on B, and a held letter was typed on
# B no more often than A's own X server repeated it while the controller window had the focus:
# B's X server does not repeat it by itself.
. "$RA_SOURCE_DIR/tests/e2e/lib.sh"
CONTROLLER=a

e2e_computer a "$RA_NETNS_A" "$RA_IP_A" '#3366cc'
e2e_computer b "$RA_NETNS_B" "$RA_IP_B" '#b86838'
e2e_textwindow b 40 40 460 300 '#40a040'
# Another window on A, which takes the focus while the keys are held (as A's chat window does
# when B writes) and prints what A's X server types into it.
e2e_textwindow a 1500 40 300 200 '#a04040'
a_text=$(on a xwininfo -name textwindow | awk '/Window id:/ {print $4}')
e2e_helps_b

# A's X server repeats a held key after its delay, at its rate.
read -r delay rate <<< "$(on a xset q | awk '/auto repeat delay:/ {print $4, $7}')"
a_typed() { grep -c "^key $1\$" "$PROG_WORK/a-text.log" || true; }
_a_typed_more() { [ "$(a_typed "$1")" -ge "$2" ]; }
_b_free() { e2e_free b; }

# held NAME KEYSYM HELD-LINE...: A holds KEYSYM(s) in its controller window until B has them
# down, the focus goes to A's other window, A lets go there.
held() {
  local name=$1 keys=$2; shift 2
  local args=() k mark a_mark t0 t1
  for k in $keys; do args+=(keydown "$k"); done
  on a xdotool windowactivate --sync "$E2E_VIEW" >/dev/null 2>&1 || true
  e2e_click_b 240 140
  mark=$(e2e_text_lines) a_mark=$(a_typed x)
  t0=$(date +%s%N)
  e2e_hold_on_a "${args[@]}"
  _prog_poll 20 e2e_b_holds "$@" || fail "$name held by A did not go down on B: $(tr '\n' ' ' < "$PROG_WORK/b-held.txt")"
  on a xdotool windowactivate --sync "$a_text" >/dev/null 2>&1 || fail "A's other window did not take the focus"
  t1=$(date +%s%N)
  # The letter goes on repeating on A, into A's other window, for two seconds' worth.
  [ "$keys" = x ] && { _prog_poll 20 _a_typed_more x $((a_mark + 2 * rate)) || fail "A's X server did not repeat x into A's other window"; }
  e2e_let_go_on_a
  _prog_poll 10 _b_free || fail "$name let go on A in another window stays down on B: $(tr '\n' ' ' < "$PROG_WORK/b-held.txt")"
  e2e_step "$name held in A's controller window, let go in another window of A's: nothing held on B"
  [ "$keys" = x ] || return 0
  # As often as A's X server could repeat it while the controller window had the focus (and
  # once more for the moment the focus moved).
  local ms=$(((t1 - t0) / 1000000)) most typed
  most=$((1 + (ms > delay ? (ms - delay) * rate / 1000 + 1 : 0) + 1))
  typed=$(e2e_text_since "$mark" | grep -c '^key x$' || true)
  [ "$typed" -ge 1 ] && [ "$typed" -le "$most" ] \
    || fail "x held ${ms} ms in A's controller window was typed $typed times on B, at most $most expected"
  e2e_step "x held ${ms} ms in A's controller window was typed $typed times on B (at most $most)"
}
held "Shift and Control" "shift ctrl" 'key down 0xffe1' 'key down 0xffe3'
held "x" x 'key down 0x78'
echo PASS
