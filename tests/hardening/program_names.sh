#!/usr/bin/env bash
# Names written as markup are shown as the names they are: the real program as the controlled
# computer pastes a file the partner named "<font color=red>R", and its progress window shows that
# name as text (no red in the window; as markup the name would be drawn red); a paste
# into a missing folder named "<b>gone" is told in a notification whose body carries that name
# escaped, so a server that reads markup shows it literally.
set -u
. "$RA_SOURCE_DIR/tests/controlled/lib.sh"
prog_desktop
prog_set_ini ctl SafeMode/allowAcceptFile true
ctl_program

# Short: the window's rows keep the ends of a long path.
marked='<font color=red>R'
src=$PROG_WORK/src-n
mkdir -p "$src"
head -c 6000000 /dev/urandom > "$src/$marked"
paste=$(prog_home ctl)/Desktop
paste_into() { printf '%s' "$1" | xclip -selection clipboard -t velmo/remote-copied-files -i; }

# --- the notification ----------------------------------------------------------------------------
prog_clear_calls
paste_into "$PROG_WORK/<b>gone"
_told() { prog_calls Notify | grep -qF "Permission denied to transfer $PROG_WORK/&lt;b&gt;gone"; }
_prog_poll 10 _told || fail "no notification with the escaped name: $(prog_calls Notify)"
echo "notification body escaped: ok"

# --- the progress window, while the paste runs over a slow link ------------------------------------
veth_a=$(ip -n "$RA_NETNS_A" -o link show type veth | awk -F'[ :@]+' '{print $2}')
tc -n "$RA_NETNS_A" qdisc add dev "$veth_a" root tbf rate 2mbit burst 32kb latency 400ms
trap 'tc -n "$RA_NETNS_A" qdisc del dev "$veth_a" root 2>/dev/null; _prog_cleanup || exit 1' EXIT
# The partner copies the folder that holds it (the harness's arguments are split at spaces).
CTL_HARNESS_ARGS="--copy $src" ctl_harness h
ctl_allow h control
hwait h '^first-frame' 40
prog_wait_log ctl 'hadcpfiles true' 20
paste_into "$paste"
# The file is written under a name of its own until it is whole.
_started() { find "$paste/src-n" -type f -size +100k 2>/dev/null | grep -q .; }
_whole() { [ "$(stat -c %s "$paste/src-n/$marked" 2>/dev/null || echo 0)" -eq 6000000 ]; }
_prog_poll 60 _started || fail "the paste did not start"
_progress() { prog_windows ctl | awk '$2 == 700 { print $1; exit }' | grep .; }
progress=$(prog_wait_window 20 "no progress window on screen" _progress)
# The window's rows are filled on its 500 ms timer.
sleep 1.5
_whole && fail "the paste ended before the picture"
prog_shot "$progress" hardening-markup-name
shot=$PROG_ART/hardening-markup-name.png
red=$(convert "$shot" -fuzz 25% -fill black +opaque '#ff0000' -fill white -opaque '#ff0000' -colorspace gray \
  -format '%[fx:int(mean*w*h+0.5)]' info:)
[ "$red" -eq 0 ] || fail "the progress window draws the name as markup: $red red pixels (see $shot)"
text=$(convert "$shot" -colorspace gray -threshold 50% -format '%[fx:int((1-mean)*w*h+0.5)]' info:)
[ "$text" -gt 500 ] || fail "the progress window shows no text (see $shot)"
echo "progress window shows the name as text: ok"
hsay h close
hwait h '^session-end' 30
echo "2 passed, 0 failed"
