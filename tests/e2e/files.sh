#!/usr/bin/env bash
# Files: in a session by IP address, a folder copied on A (a file manager's copied-files entry on
# A's clipboard, the sync question answered Sync) and pasted into a folder on B (the file manager's
# paste of the marked entry) arrives identical, with B's progress window shown. A big file's
# transfer is paused, resumed and cancelled from that window; the cancelled file is never reported
# done. A closes; both end idle with one "Connected" record each.
. "$RA_SOURCE_DIR/tests/e2e/lib.sh"
CONTROLLER=a

# listing DIR: every entry with its kind, then the sha256 of every file, in a fixed order.
listing() {
  (cd "$1" && find . -mindepth 1 -printf '%y %p\n' | LC_ALL=C sort &&
    find . -type f -print0 | LC_ALL=C sort -z | xargs -0r sha256sum)
}
_same() { [ -d "$2" ] && [ "$(listing "$1")" = "$(listing "$2")" ]; }

_progress_window() { on b prog_windows b | awk '$2 == 700 { print $1; exit }' | grep .; }
progress_window() { prog_wait_window 20 "B shows no progress window" _progress_window; }

# progress_button WIN pause|stop: the task row's buttons show while the pointer is over it.
progress_button() {
  local w h x
  read -r w h <<< "$(on b window_size "$1")"
  on b xdotool mousemove --window "$1" $((w / 2)) $((h / 2 + 20))
  sleep 0.5
  x=$((w - 42)); [ "$2" = pause ] && x=$((w - 81))
  on b prog_click "$1" "$x" $((h / 2 + 20))
}

size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
# A file is written under a temporary name beside its target until it arrived whole.
partial_size() { size_of "$(find "$(dirname "$1")" -maxdepth 1 -name '.partial-*' 2>/dev/null | head -n 1)"; }
_grows() { [ "$(partial_size "$1")" -gt "$2" ]; }

e2e_pair
e2e_session
e2e_step "A sees B's screen in a session with Control"

# --- a folder tree -------------------------------------------------------------------------------
tree=$PROG_WORK/a-files/tree
mkdir -p "$tree/empty folder" "$tree/sub/deeper"
head -c 20000000 /dev/urandom > "$tree/big.bin"
: > "$tree/empty"
echo "grüße aus A" > "$tree/sub/Grüße — ünïcødé.txt"
head -c 102401 /dev/urandom > "$tree/sub/deeper/three-chunks.bin"
paste=$(prog_home b)/Desktop/from-a
e2e_copy_on_a "$tree"
prog_wait_log b 'Copy message: .*hadcpfiles true' 20
e2e_paste_on_b "$paste"
win=$(progress_window)
e2e_step "B pasted into $paste; B shows the progress window"
poll_for 120 _same "$tree" "$paste/tree" || { diff <(listing "$tree") <(listing "$paste/tree") | head; fail "the tree did not arrive identical"; }
prog_wait_log b 'file received success' 20
on b prog_wait_hidden "$win" 30
e2e_step "the tree arrived identical on B; the progress window closed"

# --- pause, resume and cancel a big file ---------------------------------------------------------
big=$PROG_WORK/a-files/big
mkdir -p "$big"
truncate -s 2G "$big/huge.bin"
e2e_copy_on_a "$big"
home_wait_count b 'Copy message: .*hadcpfiles true' 2 20
e2e_paste_on_b "$paste"
target=$paste/big/huge.bin
win=$(progress_window)
poll_for 30 _grows "$target" 0 || fail "no bytes of the big file arrived"
progress_button "$win" pause
prog_wait_log b 'Pausing file transfer' 10
sleep 1
paused=$(partial_size "$target")
sleep 2
[ "$(partial_size "$target")" = "$paused" ] || fail "the file grew while paused: $paused -> $(partial_size "$target")"
[ -e "$target" ] && fail "the file had its name before it was whole"
e2e_step "B paused the transfer at $paused bytes"
progress_button "$win" pause
prog_wait_log b 'Resuming file transfer' 10
poll_for 20 _grows "$target" "$paused" || fail "the file did not grow after resume"
e2e_step "B resumed the transfer"
progress_button "$win" stop
prog_wait_log b 'Stop button clicked' 10
on b prog_wait_hidden "$win" 30
sleep 2
[ -e "$target" ] && fail "the cancelled file has its name"
[ "$(find "$paste/big" -name '.partial-*' | wc -l)" -eq 0 ] || fail "the cancelled file left its partial copy"
[ "$(home_log_count b 'file received success')" = 1 ] || fail "the cancelled transfer was reported done"
e2e_step "B cancelled the transfer; nothing of the file stays, nothing reported it done"

# --- A closes ------------------------------------------------------------------------------------
e2e_idle_mark a; e2e_idle_mark b
on a close_session "$VIEW_a"
e2e_idle a
e2e_idle b
e2e_step "A closed the session; both are idle"
for c in a b; do
  r=$(e2e_records "$c" | cut -d'|' -f1 | tr '\n' ' ')
  [ "$r" = "Connected " ] || fail "$c's records: '$r'"
done
echo PASS
