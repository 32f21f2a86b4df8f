#!/usr/bin/env bash
# A helps B with Control, each desktop on its own keyboard layout (setxkbmap): for each pair of
# layouts what A types into its controller window arrives in a window on B as A meant it (symbols
# on other keys and levels, AltGr, characters B's layout lacks, a dead key composing on B) and
# Ctrl+A arrives as a shortcut. A wheel notch scrolls B's window by one step. Keys and the left
# button held by A when Control ends (B's Ctrl+Q, A's own switch to View) go up on B, and A's
# keyboard is its own desktop's again.
. "$RA_SOURCE_DIR/tests/e2e/lib.sh"
CONTROLLER=a
WATCH=$E2E_WATCH

e2e_computer a "$RA_NETNS_A" "$RA_IP_A" '#3366cc'
e2e_computer b "$RA_NETNS_B" "$RA_IP_B" '#b86838'
e2e_textwindow b 40 40 460 300 '#40a040'
# A second window on A, for A's Alt+Tab to switch to.
e2e_textwindow a 1500 40 300 200 '#a04040'
e2e_helps_b

# --- typing, for each pair of layouts (A's -> B's) ----------------------------------------------
# What B's window composed from its input since MARK, one string.
_text_since() { e2e_text_since "$1" | sed -n 's/^text //p' | tr -d '\n'; }
_typed() { [ "$(_text_since "$1")" = "$2" ] && e2e_text_since "$1" | grep -qx 'shortcut ctrl+a'; }
# _a_keeps KEYSYM...: each keysym A's layout lacks on a spare key of A's, bound until the next
# setxkbmap, as a remapped keyboard has it. Left to xdotool, the spare key would be bound for one
# character and unbound right after its release; A's controller window reads the keymap only
# when it gets to the event, and one that lags behind then finds the key unbound and sends nothing.
_a_keeps() {
  local map sym free
  map=$(on a xmodmap -pke)
  read -ra free <<< "$(awk 'NF == 3 { print $2 }' <<< "$map" | sort -rn | tr '\n' ' ')"
  for sym; do
    grep -qw -- "$sym" <<< "$map" && continue
    [ ${#free[@]} -gt 0 ] || fail "no spare key on A for $sym"
    on a xmodmap -e "keycode ${free[0]} = $sym"
    free=("${free[@]:1}")
  done
}
for pair in us:us de:us us:de fr:de de:de; do
  helper=${pair%%:*} helped=${pair##*:}
  on a setxkbmap "$helper"
  on b setxkbmap "$helped"
  mark=$(e2e_text_lines)
  # xdotool types each character with the keys A's layout has for it ("{" with AltGr on de and
  # fr, "ä" and "€" on us on the spare keys bound for them).
  _a_keeps EuroSign adiaeresis
  # A's program lags behind its X server, as on a loaded machine: it takes the keys only once
  # they have all been typed.
  kill -STOP "$PID_a"
  on a xdotool type --delay 80 -- '/@€ä{'
  kill -CONT "$PID_a"
  want='/@€ä{'
  if [ "$helper" != us ]; then
    # The circumflex is a dead key on de and fr: it composes on B, with B's input method.
    on a xdotool key --delay 80 dead_circumflex e
    want="$want"ê
  fi
  on a xdotool key --delay 80 ctrl+a
  _prog_poll 40 _typed "$mark" "$want" \
    || fail "$helper -> $helped: B's window composed '$(_text_since "$mark")', not '$want': $(e2e_text_since "$mark" | tr '\n' ' ')"
  e2e_step "$helper -> $helped: A typed '$want' and Ctrl+A; B's window got exactly that"
done
on a setxkbmap us
on b setxkbmap us

# --- one wheel notch is one scroll step -----------------------------------------------------------
# A click after the notch marks where the notch's input ends on B (input arrives in order).
mark=$(e2e_text_lines)
read -r tx ty _ <<< "$E2E_TEXT_b"
rx=${E2E_BOX%% *}
on a xdotool click 4
e2e_click_b $((tx + 100)) $((ty + 60))
_clicked() { e2e_text_since "$1" | grep -q '^button 1 at'; }
_prog_poll 20 _clicked "$mark" || fail "A's click after the wheel notch did not reach B"
steps=$(e2e_text_since "$mark" | grep -c '^button 4 at' || true)
[ "$steps" -eq 1 ] || fail "one wheel notch on A scrolled B's window $steps steps"
e2e_step "A turned its wheel one notch; B's window scrolled one step"

# --- keys and the button held by A when Control ends -------------------------------------------
_b_free() { e2e_free b; }
views=$(home_log_count b "Granted mode now View")

# Control and the left button held by A; B's user takes control back with Ctrl+Q (B's own, right
# Control key: the hotkey needs exactly Control, so a Shift A holds would keep it from firing).
on a "$WATCH" --grabbed | grep -qx 'keyboard grabbed' || fail "A's controller window does not hold A's keyboard in Control mode"
e2e_hold_on_a keydown ctrl mousedown 1
_prog_poll 20 e2e_b_holds 'key down 0xffe3' 'button down 1' || fail "A's held Control and button did not reach B: $(cat "$PROG_WORK/b-held.txt")"
e2e_step "A holds Control and the left button; both are down on B"
on b xdotool key Control_R+q
home_wait_count b "Granted mode now View" $((views + 1)) 10
_prog_poll 10 _b_free || fail "after Ctrl+Q on B, still held on B: $(tr '\n' ' ' < "$PROG_WORK/b-held.txt")"
# A hears of View and gives its keyboard back: Alt+Tab is its window manager's again.
prog_wait_log a "onNotifySwitchMode 0" 10
e2e_let_go_on_a
_a_free() { [ "$(on a "$WATCH" --grabbed)" = "keyboard free" ]; }
_prog_poll 10 _a_free || fail "A's controller window still holds A's keyboard in View mode"
before=$(on a xdotool getactivewindow)
on a xdotool key alt+Tab
_switched() { [ "$(on a xdotool getactivewindow)" != "$1" ]; }
_prog_poll 10 _switched "$before" || fail "A's Alt+Tab did not reach A's window manager (active window '$before', held on A: $(on a "$WATCH" --held | tr '\n' ' '))"
e2e_step "Ctrl+Q on B: nothing stays pressed on B; A's Alt+Tab went to A's own desktop"

# Shift held by A; A itself switches to View.
on a xdotool windowactivate --sync "$E2E_VIEW" >/dev/null 2>&1 || true
on a click_tool "$E2E_VIEW" control
sw=$(on b ctl_dialog "Control Request")
on b ctl_dialog_button "$sw" 2 1
home_wait_count b "Granted mode now Control" 2 10
read -r tx ty _ <<< "$E2E_TEXT_b"
e2e_click_b $((tx + 100)) $((ty + 60))
e2e_hold_on_a keydown shift
_prog_poll 20 e2e_b_holds 'key down 0xffe1' || fail "A's held Shift did not reach B: $(cat "$PROG_WORK/b-held.txt")"
on a click_tool "$E2E_VIEW" view
home_wait_count b "Granted mode now View" $((views + 2)) 10
_prog_poll 10 _b_free || fail "after A switched to View, still held on B: $(tr '\n' ' ' < "$PROG_WORK/b-held.txt")"
e2e_let_go_on_a
e2e_step "A held Shift and switched to View: nothing stays pressed on B"
