#!/usr/bin/env bash
# A modified partner against the file receiver: files it announces with no paste behind them
# (before any paste, and after one completed) are not written; an entry whose name holds a NUL
# is refused before anything is created, the rest of that paste arrives whole and the paste is
# reported as failed, naming the refused entry.
. "$(dirname "$0")/../session/lib.sh"
: "${RA_NETNS_A:?} ${RA_NETNS_B:?} ${RA_IP_B:?}"

paste=$work/paste-b
tree=$work/src-a/tree
mkdir -p "$paste" "$tree/emptydir" "$tree/sub"
head -c 300000 /dev/urandom > "$tree/data.bin"
echo "first" > "$tree/a.txt"
: > "$tree/sub/empty"

start_display B '#406020'
peer b "$RA_NETNS_B" "$DISPLAY_B" --listen --answer control --paste-into "$paste" --run-seconds 150
wait_for b '^ready' 10

# --- no paste asked for: the forged file is not written --------------------------------------
peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --forge-file "0:$paste/unasked.txt" --chat "after forge" \
  --end close --end-after 2 --quit-after-end --run-seconds 40
wait_for b 'message .*"data":"after forge"' 30
wait_for b.err 'No paste request pending, dropping file message' 5
wait_for a 'exit' 30
[ -e "$paste/unasked.txt" ] && fail "a file announced without a paste was written"
echo "file without a paste: ok"

# --- a paste with a NUL name among its entries, then files after it completed ----------------
peer a "$RA_NETNS_A" "" --connect-ip "$RA_IP_B" --copy "$tree" --nul-name-job \
  --forge-file "14:$paste/tree/late.txt" --forge-file "14:$paste/late.txt" --chat "after late forge" \
  --send-after 15 --end close --end-after 17 --quit-after-end --run-seconds 60
wait_for b '^paste folder=' 30
until_same "$tree" "$paste/tree" 30
wait_for b.err 'Refusing a name the file system cannot hold:' 5
wait_for b '^progress-message These files did not arrive: bad' 10
wait_for b 'message .*"data":"after late forge"' 30
for f in "$paste/tree/late.txt" "$paste/late.txt" "$paste/tree/bad"; do
  [ -e "$f" ] && fail "$f was written"
done
[ "$(find "$paste" -name 'bad*' | wc -l)" -eq 0 ] || fail "a file named after the NUL name exists"
[ "$(grep -c 'No paste request pending, dropping file message' "$work/b.err")" -ge 9 ] ||
  fail "the late forged files were not refused at arrival"
wait_for a 'exit' 30
echo "NUL name refused, the rest of the paste whole, nothing after it: ok"
echo "2 passed, 0 failed"
