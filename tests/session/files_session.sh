#!/usr/bin/env bash
# Files copied on one peer and pasted on the other over the real file channel, both ways in one
# session: a tree (a 50 MB random file, empty files, an empty folder, a non-ASCII name, a file
# of three chunks) from the controller to the controlled side, and a folder back whose name is
# taken in the paste folder, so it arrives beside that folder under a free name, never into it. Then a session
# that ends in the middle of the big file, and a next one whose paste still arrives whole.
. "$(dirname "$0")/lib.sh"
: "${RA_NETNS_A:?} ${RA_NETNS_B:?} ${RA_IP_B:?}"

tree=$work/src-a/tree
mkdir -p "$tree/emptydir" "$tree/sub/deeper"
head -c 50000000 /dev/urandom > "$tree/big.bin"
: > "$tree/empty1"
: > "$tree/sub/empty2"
echo "grüße aus A" > "$tree/sub/Grüße — ünïcødé.txt"
head -c 102401 /dev/urandom > "$tree/sub/deeper/three-chunks.bin"

back=$work/src-b/back
mkdir -p "$back" "$work/paste-b" "$work/paste-a/back"
echo "from b" > "$back/note.txt"
echo "already here" > "$work/paste-a/back/note.txt"

start_display B '#3366cc'
peer b "$RA_NETNS_B" "$DISPLAY_B" --listen --answer control --copy "$back" --paste-into "$work/paste-b" \
  --run-seconds 150
wait_for b '^ready' 10
peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --chat "files" --copy "$tree" --paste-into "$work/paste-a" \
  --run-seconds 150
wait_for a '^first-frame' 60
wait_for b '^paste folder=' 20
wait_for a '^paste folder=' 20
wait_for a '^send-jobs n=9$' 10
wait_for b '^send-jobs n=2$' 10

until_same "$tree" "$work/paste-b/tree" 120
wait_for b '^paste-complete bytes=50102415$' 10
echo "tree controller -> controlled: ok"

wait_for a '^paste-complete bytes=7$' 30
[ "$(cat "$work/paste-a/back/note.txt")" = "already here" ] || fail "the file already in the paste folder changed"
[ "$(ls -A "$work/paste-a/back")" = note.txt ] || fail "the paste wrote into the folder already there"
cmp -s "$back/note.txt" "$work/paste-a/back_1/note.txt" || fail "back_1/note.txt differs from the copied file"
echo "folder controlled -> controller under a free name: ok"

[ "$(count b 'file-result')" -eq 0 ] && [ "$(count a 'file-result')" -eq 0 ] || fail "a transfer reported a failure"
kill "$PID_a"
wait_count b 'session-end' 1 40

# --- the controller closes the session while the big file is on its way -----------------------
rm -rf "$work/paste-b/tree"
peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --chat "files" --copy "$tree" --end close --end-after 0.3 \
  --quit-after-end --run-seconds 60
wait_for a 'exit' 40
wait_count b 'session-end' 2 20
[ "$(count b 'paste-complete')" -eq 1 ] || fail "a paste cut short by the session's end was reported complete"
[ "$(stat -c %s "$work/paste-b/tree/big.bin" 2>/dev/null || echo 0)" -lt 50000000 ] ||
  fail "the big file was not cut short (raise its size or end the session sooner)"
echo "session ended mid-transfer: ok"

rm -rf "$work/paste-b/tree"
peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --chat "files" --copy "$tree" --run-seconds 150
until_same "$tree" "$work/paste-b/tree" 120
wait_count b 'paste-complete bytes=50102415' 2 10
[ "$(count b 'file-result')" -eq 0 ] || fail "a transfer reported a failure"
echo "next session's paste after the cut: ok"
kill "$PID_a"
wait_count b 'session-end' 3 40
