#!/usr/bin/env bash
# Controller latency, the program beside a VNC viewer on the same two X displays in one run:
#   - a move and a click done in the viewer to their arrival on the controlled X server (p50/p90
#     over 200 moves and clicks)
#   - a colour change on the controlled screen to its pixels in the viewer (p50/p90 over 40)
# The program runs as controller on display V in namespace A with its window maximised; the
# session harness is the controlled side on display T in namespace B and injects through the
# device controller. The baseline is vncviewer (namespace A, display V, full screen) against
# x0vncserver (namespace B, display T). Needs root. Usage: bench/controller/run.sh [build dir]
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/bench/program-lib.sh"
probe=$RA_BUILD_DIR/bench/controller/bench_controller_latency
moves=${BENCH_MOVES:-200} colours=${BENCH_COLOURS:-40}

prog_desktop > /dev/null
viewer_display=$DISPLAY
partner_display '#202020'
target_display=$PARTNER_DISPLAY

# --- the program ----------------------------------------------------------------------------------
bench_session
sleep 3
read -r vx vy vw vh <<< "$(xwininfo -id "$view" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
  /^  Width/ {w=$NF} /^  Height/ {h=$NF} END {print x, y, w, h}')"
# The remote screen is drawn below the 50-pixel title bar.
echo "program (controller window ${vw}x$((vh - 50)) showing 1920x1080):"
"$probe" "$viewer_display" "$target_display" "$vx" $((vy + 50)) "$vw" $((vh - 50)) "$moves" "$colours" \
  | tee "$state/program.txt" | sed 's/^/  /'
close_session "$view"
prog_stop app
prog_stop b

# --- the baseline ----------------------------------------------------------------------------------
# A one-off password (the server refuses to listen on a network address without one), in the VNC
# password file's form: the password's 8 bytes DES-encrypted with the format's fixed key.
password=$(head -c 32 /dev/urandom | base64 | tr -dc a-zA-Z0-9 | head -c 8)
printf '%s' "$password" | openssl enc -des-ecb -K e84ad660c4721ae0 -nopad -nosalt \
  -provider legacy -provider default > "$state/vncpasswd"
chmod 600 "$state/vncpasswd"
ip netns exec "$RA_NETNS_B" env DISPLAY="$target_display" x0vncserver -SecurityTypes VncAuth \
  -PasswordFile "$state/vncpasswd" -rfbport 5901 -interface "$RA_IP_B" -localhost=0 -AlwaysShared=1 \
  > "$state/x0vnc.log" 2>&1 &
_prog_pids+=($!)
_vnc_listens() { ip netns exec "$RA_NETNS_B" ss -ltn | grep -q "$RA_IP_B:5901 "; }
_prog_poll 20 _vnc_listens || { cat "$state/x0vnc.log"; fail "x0vncserver does not listen"; }
ip netns exec "$RA_NETNS_A" env DISPLAY="$viewer_display" vncviewer -FullScreen -SecurityTypes VncAuth \
  -passwd "$state/vncpasswd" -AutoSelect=0 -PreferredEncoding=Tight -CompressLevel=1 -QualityLevel=8 \
  "$RA_IP_B::5901" > "$state/vncviewer.log" 2>&1 &
_prog_pids+=($!)
_vnc_connected() { grep -q 'Enabling continuous updates\|Using pixel format' "$state/vncviewer.log"; }
_prog_poll 20 _vnc_connected || { cat "$state/vncviewer.log"; fail "vncviewer did not connect"; }
sleep 3
echo "baseline (vncviewer full screen against x0vncserver, 1920x1080):"
"$probe" "$viewer_display" "$target_display" 0 0 1920 1080 "$moves" "$colours" \
  | tee "$state/vnc.txt" | sed 's/^/  /'

echo "ratio program / baseline (p50, p90):"
for m in move click picture; do
  read -r _ a50 a90 _ <<< "$(grep "^$m " "$state/program.txt")"
  read -r _ b50 b90 _ <<< "$(grep "^$m " "$state/vnc.txt")"
  awk -v m="$m" -v a="$a50" -v b="$b50" -v c="$a90" -v d="$b90" \
    'BEGIN { if (b > 0 && d > 0) printf "  %-8s %.2f  %.2f\n", m, a / b, c / d; else print "  " m " -" }'
done
