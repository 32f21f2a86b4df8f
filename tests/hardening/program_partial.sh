#!/usr/bin/env bash
# The real program as the helped computer killed in the middle of a paste of a folder leaves the
# partial file it wrote into inside it; started again, its next paste into the paste folder removes
# it there, and nothing of the user's that only looks like one.
set -u
. "$RA_SOURCE_DIR/tests/controlled/lib.sh"
prog_desktop
prog_set_ini ctl SafeMode/allowAcceptFile true
ctl_program

src=$PROG_WORK/src-k
mkdir -p "$src/tree"
head -c 100000000 /dev/zero > "$src/tree/big.bin"
echo "small" > "$src/small.txt"
paste=$(prog_home ctl)/Desktop
mkdir -p "$paste"
echo "the user's" > "$paste/.partial-notes"
echo "the user's" > "$paste/.partial-MyFile"
ln -s .partial-notes "$paste/.partial-Link01"
paste_into() { printf '%s' "$1" | xclip -selection clipboard -t velmo/remote-copied-files -i; }
partials() { find "$paste" -name '.partial-*.velmo-part' -type f | wc -l; }

# --- killed mid-paste ----------------------------------------------------------------------------
# A slow link, so that the paste is surely cut midway.
veth_a=$(ip -n "$RA_NETNS_A" -o link show type veth | awk -F'[ :@]+' '{print $2}')
tc -n "$RA_NETNS_A" qdisc add dev "$veth_a" root tbf rate 20mbit burst 32kb latency 400ms
trap 'tc -n "$RA_NETNS_A" qdisc del dev "$veth_a" root 2>/dev/null; _prog_cleanup || exit 1' EXIT
CTL_HARNESS_ARGS="--copy $src/tree" ctl_harness h1
ctl_allow h1 control
hwait h1 '^first-frame' 40
prog_wait_log ctl 'hadcpfiles true' 20
paste_into "$paste"
_started() { [ "$(find "$paste/tree" -name '.partial-*' -size +2000k 2>/dev/null | wc -l)" -gt 0 ]; }
_prog_poll 60 _started || fail "the paste did not start"
kill -9 "$PID_ctl"
wait "$PID_ctl" 2>/dev/null
[ "$(partials)" -eq 1 ] || fail "not one partial file left by the killed paste: $(ls -A "$paste")"
kill "$PID_h1" 2>/dev/null
wait "$PID_h1" 2>/dev/null
echo "a killed paste leaves its partial file: ok"
tc -n "$RA_NETNS_A" qdisc del dev "$veth_a" root

# --- started again, the next paste into the folder -------------------------------------------------
ctl_program
prog_wait_log_count ctl 'main server start successfully' 2 30
CTL_HARNESS_ARGS="--copy $src/small.txt" ctl_harness h2
ctl_allow h2 control
hwait h2 '^first-frame' 40
prog_wait_log_count ctl 'hadcpfiles true' 2 20
paste_into "$paste"
_arrived() { cmp -s "$src/small.txt" "$paste/small.txt"; }
_prog_poll 60 _arrived || fail "the next paste did not arrive"
[ "$(partials)" -eq 0 ] || fail "the partial file of the killed paste is still there: $(ls -A "$paste")"
prog_wait_log ctl 'Removing a partial file an earlier paste left:' 5
[ "$(cat "$paste/.partial-notes" 2>/dev/null)" = "the user's" ] || fail "the user's .partial-notes was touched"
[ "$(cat "$paste/.partial-MyFile" 2>/dev/null)" = "the user's" ] || fail "the user's .partial-MyFile was removed"
[ -L "$paste/.partial-Link01" ] || fail "the user's link .partial-Link01 was removed"
echo "the next paste removes it and nothing of the user's: ok"
hsay h2 close
hwait h2 '^session-end' 30
echo "2 passed, 0 failed"
