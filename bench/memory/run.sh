#!/usr/bin/env bash
# Memory of both sides, the program beside a VNC pair on the same two X displays in one run:
#   - each program's resident size (VmRSS) idle before the first session, at its peak during a
#     session while the controlled screen changes, and idle again after each of several sessions
#   - the same peak for vncviewer (A) against x0vncserver (B) over the same screen changes, and
#     the server's resident size before and after its viewer
# Two real programs, each on its own desktop in its own network namespace (as the end-to-end
# tests run them); A controls B's 1920x1080 screen in a maximised window, by IP address.
# Needs root. Usage: bench/memory/run.sh [build dir]   (SESSIONS, CHANGES: counts; MEMORY_SMAPS=1
# also keeps each program's smaps idle, at its peak and after each session, with the logs;
# MEMORY_HEAPTRACK=1 runs both programs with heaptrack's recorder preloaded and keeps each one's
# profile, heaptrack-a.gz and heaptrack-b.gz, with the logs: `heaptrack_print -p 1 -n 10 FILE`
# names the allocations live at its peak. Its figures then include the recorder's own memory.)
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/bench/program-lib.sh"
export RA_E2E_PROGRAM=${RA_E2E_PROGRAM:-$RA_BUILD_DIR/src/remote-assistance}
if [ "${MEMORY_HEAPTRACK:-0}" = 1 ]; then
  recorder=$(dirname "$(command -v heaptrack)")/../lib/heaptrack
  [ -f "$recorder/libheaptrack_preload.so" ] || { echo "bench: heaptrack's recorder is missing"; exit 1; }
  # exec keeps the program's PID, which the test library finds its windows by.
  printf '#!/bin/sh\nLD_PRELOAD=%s DUMP_HEAPTRACK_OUTPUT=%s.$$ exec %s "$@"\n' \
    "$recorder/libheaptrack_preload.so" "$state/heaptrack-raw" "$RA_E2E_PROGRAM" > "$state/heaptracked"
  chmod +x "$state/heaptracked"
  RA_E2E_PROGRAM=$state/heaptracked
fi
. "$root/tests/e2e/lib.sh"
set +eu
CONTROLLER=a
trap '_e2e_cleanup || true; _bench_cleanup' EXIT
XPIXEL=$RA_BUILD_DIR/bench/peers/xpixel
[ -x "$XPIXEL" ] || fail "build first: $XPIXEL is missing"
sessions=${SESSIONS:-4} changes=${CHANGES:-40}
# The changes alternate between these full-screen colours, 400-600 ms apart, then B's own colour.
flips=(cc3333 33cc33 3333cc cccc33)

rss() { awk '/^VmRSS:/ { printf "%.0f", $2 / 1024 }' "/proc/$1/status"; }
# peak_while PID... -- COMMAND...: runs COMMAND; prints each PID's largest VmRSS (MiB) while it ran,
# sampled every 200 ms.
peak_while() {
  local pids=() p
  while [ "$1" != -- ]; do pids+=("$1"); shift; done
  shift
  "$@" > /dev/null &
  local job=$! peaks=()
  for p in "${pids[@]}"; do peaks+=(0); done
  while kill -0 "$job" 2>/dev/null; do
    local i=0
    for p in "${pids[@]}"; do
      local now; now=$(rss "$p")
      [ "$now" -gt "${peaks[$i]}" ] && peaks[$i]=$now
      i=$((i + 1))
    done
    sleep 0.2
  done
  wait "$job" || true
  echo "${peaks[@]}"
}
# settled PID: VmRSS (MiB) once it has stopped shrinking (two readings 2 s apart within 1 MiB).
settled() {
  local before now
  before=$(rss "$1")
  for _ in $(seq 15); do
    sleep 2
    now=$(rss "$1")
    [ $((before - now)) -le 1 ] && { echo "$now"; return; }
    before=$now
  done
  echo "$now"
}
# breakdown PID: its resident MiB by kind of mapping, one "kind=MiB" word each.
breakdown() {
  awk '/^[0-9a-f]+-[0-9a-f]+ / { name = $6 }
       /^Rss:/ { k = "files"
                 if (name == "[heap]") k = "heap"
                 else if (name == "") k = "anon"
                 else if (name ~ /LLVM|dri\//) k = "gl"
                 else if (name ~ /SYSV|memfd:/) k = "xshm"
                 else if (name ~ /^\[/) k = "other"
                 kb[k] += $2 }
       END { printf "main-heap=%.0f other-anon=%.0f gl-driver=%.0f x-shm=%.0f files=%.0f\n",
             kb["heap"] / 1024, kb["anon"] / 1024, kb["gl"] / 1024, kb["xshm"] / 1024, (kb["files"] + kb["other"]) / 1024 }' \
    "/proc/$1/smaps"
}
flip_b() { on b "$XPIXEL" flip "$changes" "${flips[@]}"; on b xsetroot -solid "$E2E_COLOUR_b"; }
keep_smaps() {
  [ "${MEMORY_SMAPS:-0}" = 1 ] || return 0
  cp "/proc/$1/smaps_rollup" "$state/rollup-$2.txt"
  cp "/proc/$1/smaps" "$state/smaps-$2.txt"
}

# --- the programs ---------------------------------------------------------------------------------
e2e_pair
sleep 5
idle_a=$(settled "$PID_a") idle_b=$(settled "$PID_b")
keep_smaps "$PID_a" a-idle; keep_smaps "$PID_b" b-idle
echo "program, idle before the first session: controller ${idle_a} MiB, controlled ${idle_b} MiB"
after_a=() after_b=() peak_a=() peak_b=()
for s in $(seq "$sessions"); do
  e2e_idle_mark a; e2e_idle_mark b
  e2e_session
  on a xdotool windowsize "$VIEW_a" 100% 100% > /dev/null 2>&1 || true
  sleep 2
  read -r pa pb <<< "$(peak_while "$PID_a" "$PID_b" -- flip_b)"
  keep_smaps "$PID_a" "a-session$s"; keep_smaps "$PID_b" "b-session$s"
  parts_a=$(breakdown "$PID_a") parts_b=$(breakdown "$PID_b")
  peak_a+=("$pa") peak_b+=("$pb")
  on a close_session "$VIEW_a"
  e2e_idle a 60
  e2e_idle b 60
  after_a+=("$(settled "$PID_a")") after_b+=("$(settled "$PID_b")")
  keep_smaps "$PID_a" "a-after$s"; keep_smaps "$PID_b" "b-after$s"
  echo "program, session $s: peak controller ${pa} MiB, controlled ${pb} MiB;" \
    "after it controller ${after_a[-1]} MiB, controlled ${after_b[-1]} MiB"
  echo "  at the end of the changes, controller: $parts_a"
  echo "  at the end of the changes, controlled: $parts_b"
  echo "  after the session, controller: $(breakdown "$PID_a")"
  echo "  after the session, controlled: $(breakdown "$PID_b")"
done
# What the program keeps for a next session soon after (the screen capturer) goes after a minute.
sleep 62
late_a=$(settled "$PID_a") late_b=$(settled "$PID_b")
prog_stop a
prog_stop b
if [ "${MEMORY_HEAPTRACK:-0}" = 1 ]; then
  for n in a b; do
    eval "p=\$PID_$n"
    "$recorder/libexec/heaptrack_interpret" < "$state/heaptrack-raw.$p" 2> /dev/null | gzip > "$state/heaptrack-$n.gz"
  done
fi

# --- the baseline: x0vncserver on B's display, vncviewer full screen on A's -------------------------
on b xsetroot -solid "$E2E_COLOUR_b"
ip netns exec "$RA_NETNS_B" env DISPLAY="$E2E_DISPLAY_b" x0vncserver -rfbport 5900 -interface "$RA_IP_B" \
  -localhost=0 -SecurityTypes None --I-KNOW-THIS-IS-INSECURE > "$state/x0vnc.log" 2>&1 &
server=$!
_prog_pids+=("$server")
_vnc_listens() { ip netns exec "$RA_NETNS_B" ss -ltn | grep -q "$RA_IP_B:5900 "; }
_prog_poll 20 _vnc_listens || { cat "$state/x0vnc.log"; fail "x0vncserver does not listen"; }
# The process that listens, whatever started it.
server=$(ip netns exec "$RA_NETNS_B" ss -ltnpH "sport = :5900" | sed -n 's/.*pid=\([0-9]*\).*/\1/p' | head -1)
_prog_pids+=("$server")
sleep 2
vnc_idle_b=$(settled "$server")
ip netns exec "$RA_NETNS_A" env DISPLAY="$E2E_DISPLAY_a" HOME="$state" vncviewer -FullScreen -SecurityTypes None \
  "$RA_IP_B::5900" > "$state/vncviewer.log" 2>&1 &
viewer=$!
_prog_pids+=("$viewer")
on a "$XPIXEL" wait 960 540 "${E2E_COLOUR_b#\#}" 30 > /dev/null || fail "vncviewer shows no picture of B"
for p in $(ip netns pids "$RA_NETNS_A"); do
  [ "$(cat "/proc/$p/comm" 2>/dev/null)" = vncviewer ] && viewer=$p
done
_prog_pids+=("$viewer")
sleep 2
read -r vnc_a vnc_b <<< "$(peak_while "$viewer" "$server" -- flip_b)"
kill "$viewer"; wait "$viewer" 2>/dev/null || true
sleep 1
vnc_after_b=$(settled "$server")
kill "$server"; wait "$server" 2>/dev/null || true

# --- the table --------------------------------------------------------------------------------------
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) processors"
printf '| VmRSS, MiB | controller (A) | controlled (B) | vncviewer (A) | x0vncserver (B) |\n|---|---|---|---|---|\n'
printf '| idle, before the first session | %s | %s | - | %s |\n' "$idle_a" "$idle_b" "$vnc_idle_b"
printf '| peak during a session, sessions 1..%s | %s | %s | %s | %s |\n' "$sessions" \
  "$(IFS=/; echo "${peak_a[*]}")" "$(IFS=/; echo "${peak_b[*]}")" "$vnc_a" "$vnc_b"
printf '| after each session | %s | %s | - | %s |\n' \
  "$(IFS=/; echo "${after_a[*]}")" "$(IFS=/; echo "${after_b[*]}")" "$vnc_after_b"
printf '| a minute after the last session | %s | %s | - | - |\n' "$late_a" "$late_b"
printf '| after the last session, over idle (a minute later) | %+d (%+d) | %+d (%+d) | - | %+d |\n' \
  $((after_a[-1] - idle_a)) $((late_a - idle_a)) $((after_b[-1] - idle_b)) $((late_b - idle_b)) \
  $((vnc_after_b - vnc_idle_b))
keep=${BENCH_LOGS:-$RA_BUILD_DIR/bench-logs/memory}
rm -rf "$keep"; mkdir -p "$keep"
cp "$PROG_WORK"/*.log "$keep"/ 2>/dev/null || true
cp "$state"/*.txt "$state"/*.log "$state"/*.gz "$keep"/ 2>/dev/null || true
echo "logs in $keep"
