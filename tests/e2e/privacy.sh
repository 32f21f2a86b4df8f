#!/usr/bin/env bash
# What the logs never hold: in a session by IP address A types into a window on B and B's user
# types there too, B copies a text and then a file that A pastes, and both chat. Afterwards neither
# program's log (its file, with debug lines, and its standard error) holds a typed character
# sequence, the copied text or a chat text; each log file is readable by its owner only; and the
# idle programs' log files take no line over a minute after the paste.
. "$RA_SOURCE_DIR/tests/e2e/lib.sh"
CONTROLLER=a

# Words that nothing but the users' input could put in a log.
typed_by_a=qzxvkjwq
typed_by_b=wjxqzvkp
copied=Kq7ZxcopiedWj
chat_a=Zq9chatfromAxv
chat_b=Vx4chatfromBzq

# B lets its files be pasted on the partner's side (off by default).
prog_set_ini b SafeMode/allowSendFile true
e2e_pair
# The window both type into, at the top left of B's screen, clear of the main window.
e2e_textwindow b 40 40 460 300 '#40a040'
e2e_allowed "$RA_IP_B" "by IP address" 3

# --- typing on both sides ----------------------------------------------------------------------
e2e_works_b "$typed_by_a"
mark=$(e2e_text_lines)
on b xdotool type --delay 20 -- "$typed_by_b"
_b_typed() { [ "$(e2e_text_since "$mark" | sed -n 's/^key //p' | tr -d '\n')" = "$typed_by_b" ]; }
_prog_poll 10 _b_typed || fail "B's own typing did not reach its window"
e2e_step "A typed into the window on B, and so did B's user"

# --- chat both ways ----------------------------------------------------------------------------
e2e_chat "$chat_a" "$chat_b"
e2e_step "A and B chatted"
e2e_chat_close

# --- B copies a text, then a file; A pastes the file ----------------------------------------------
printf '%s' "$copied" | on b xclip -selection clipboard -i
sleep 1
mkdir -p "$PROG_WORK/b-files"
echo "the file's own text" > "$PROG_WORK/b-files/note.txt"
printf 'file://%s\r\n' "$PROG_WORK/b-files/note.txt" > "$PROG_WORK/uri-list"
on b xclip -selection clipboard -t text/uri-list -i "$PROG_WORK/uri-list"
prog_wait_log a 'Copy message: .*hadcpfiles true' 20
paste=$(prog_home a)/Desktop/from-b
mkdir -p "$paste"
printf 'file://%s' "$paste" > "$PROG_WORK/marker"
on a xclip -selection clipboard -t velmo/remote-copied-files -i "$PROG_WORK/marker"
_arrived() { cmp -s "$PROG_WORK/b-files/note.txt" "$paste/note.txt"; }
poll_for 60 _arrived || fail "B's file did not arrive on A"
prog_wait_log a 'file received success' 20
e2e_step "B copied a text and a file; A pasted the file"

# --- A closes; the logs ------------------------------------------------------------------------
on a close_session "$E2E_VIEW"
e2e_idle a
e2e_idle b
for c in a b; do
  file=$(prog_log_file "$c")
  [ "$(stat -c %a "$file")" = 600 ] || fail "$c's log file has mode $(stat -c %a "$file")"
  grep -q '\[Debug' "$file" || fail "$c's log file has no debug lines: the check below would see little"
  for secret in "$typed_by_a" "$typed_by_b" "$copied" "$chat_a" "$chat_b"; do
    # As typed.
    for log in "$file" "$PROG_WORK/$c.log"; do
      grep -q -- "$secret" "$log" && fail "$c's log $log holds '$secret': $(grep -- "$secret" "$log" | head -n 3)"
    done
  done
done
# Key by key: lines naming each key (Qt's names, "Key_Q"), however many per key, spell the word
# down the log (none of the words has a letter twice in a row).
for c in a b; do
  spelled=$(grep -o 'Key_[A-Z]\b' "$(prog_log_file "$c")" | sed 's/Key_//' | tr -d '\n' | tr 'A-Z' 'a-z' | tr -s 'a-z')
  case $spelled in *"$typed_by_a"*|*"$typed_by_b"*) fail "$c's log spells the typed keys: $spelled" ;; esac
done
e2e_step "neither log holds what was typed, copied or chatted"

# Idle: a minute without a line in either file (debug lines included).
declare -A size
for c in a b; do size[$c]=$(stat -c %s "$(prog_log_file "$c")"); done
sleep 60
for c in a b; do
  file=$(prog_log_file "$c")
  now=$(stat -c %s "$file")
  [ "$now" = "${size[$c]}" ] || fail "$c's idle log grew by $((now - size[$c])) bytes in a minute: $(tail -c $((now - size[$c])) "$file" | cut -c1-200 | head -n 20)"
done
e2e_step "the idle programs' logs did not grow in a minute"
echo PASS
