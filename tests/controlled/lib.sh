# The real program as the controlled computer in namespace B (its own Xvfb with openbox, buses
# and stand-in services), the session harness as the controller in namespace A, driven line by
# line through a pipe. Sourced by the controlled tests, after the netns fixture.
#
#   ctl_program [agreement]     # starts the program "ctl" in B (agreement accepted unless "no")
#   ctl_harness h [NS IP]       # starts a harness "h" (default in A, connecting to B's address)
#   hsay h "connect view"       # one command (see session-harness --help, --commands)
#   hwait h PATTERN SECONDS     # waits for a line of the harness's output
#   dlg=$(ctl_dialog "Remote Connection Request")  # the visible dialog's window id
#   ctl_dialog_button "$dlg" 3 2                   # clicks button 2 of a row of 3
#   ctl_dialog_mode "$dlg" view|control            # ticks a mode in the request dialog
#   records / blacklist                            # record.db rows, addresses decrypted

. "$RA_SOURCE_DIR/tests/program/lib.sh"
. "$RA_SOURCE_DIR/tests/controlled/records.sh"
set -u
HARNESS=$RA_BUILD_DIR/tools/session-harness/session-harness
: "${RA_NETNS_A:?needs the netns fixture}"
CTL_DB() { echo "$(prog_home ctl)/.local/share/nimbra/velmo-remote-assistance/db/record.db"; }
records_ctl() { records "$(CTL_DB)"; }
blacklist_ctl() { blacklist "$(CTL_DB)"; }

# The end-user agreement as the program checks it: accepted, and the digest of the text it has.
ctl_accept_agreement() {
  local digest
  digest=$(openssl md5 -binary "$RA_SOURCE_DIR/src/resources/agreement/agreement_CN.txt" | base64)
  prog_set_ini "$1" ConnectionMode/agreement true
  prog_set_ini "$1" ConnectionMode/agreementDate "@ByteArray($digest)"
}

ctl_program() {
  [ "${1:-}" = no ] || ctl_accept_agreement ctl
  PROG_NS=$RA_NETNS_B prog_start ctl
  CTL_MAIN=$(prog_main_window ctl 30)
  prog_wait_log ctl "main server start successfully" 30
}

# ctl_harness NAME [NS IP]: a harness reading commands from a pipe; its lines in $PROG_WORK/NAME.log.
ctl_harness() {
  local name=$1 ns=${2:-$RA_NETNS_A} ip=${3:-$RA_IP_B} home=$PROG_WORK/hhome-$1 fifo=$PROG_WORK/$1.fifo fd
  mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/runtime"
  chmod 700 "$home/runtime"
  rm -f "$fifo"; mkfifo "$fifo"
  ip netns exec "$ns" env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen \
    WEBRTC_CONNECT=stun:127.0.0.1:3478 DISPLAY= \
    "$HARNESS" --connect-ip "$ip" --commands ${CTL_HARNESS_ARGS:-} < "$fifo" > "$PROG_WORK/$name.log" 2> "$PROG_WORK/$name-stderr.log" &
  _prog_pids+=($!)
  eval "PID_$name=$!"
  # Keeps the pipe open for writing for the script's whole run.
  exec {fd}> "$fifo"
  eval "FD_$name=$fd"
  prog_wait_log "$name" '^ready' 20
}

hsay() { local fd; eval "fd=\$FD_$1"; echo "$2" >&"$fd"; }
# ctl_allow HARNESS MODE: the harness asks for Control, the program's user allows it in MODE.
ctl_allow() {
  local dlg
  hsay "$1" "connect control"
  dlg=$(ctl_dialog "Remote Connection Request")
  ctl_dialog_mode "$dlg" "$2"
  ctl_dialog_button "$dlg" 3 2
}
hwait() { prog_wait_log "$1" "$2" "$3"; }
hcount() { prog_log_count "$1" "$2"; }
# hwait_count NAME PATTERN N SECONDS
hwait_count() { prog_wait_log_count "$@"; }

# expect_answer N ACK STATE: the Nth answer harness $H received has this ack and state.
expect_answer() {
  hwait_count "$H" '^answer-json' "$1" 20
  local a; a=$(grep '^answer-json' "$PROG_WORK/$H.log" | sed -n "$1p")
  echo "$a" | grep -q "\"ack\":$2," || fail "answer $1 has not ack $2: $a"
  echo "$a" | grep -q "\"state\":$3[,}]" || fail "answer $1 has not state $3: $a"
}

_ctl_find_dialog() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 | grep .; }
# ctl_dialog TITLE [SECONDS]: waits for the visible dialog of that title; prints its window id.
ctl_dialog() {
  prog_wait_window "${2:-20}" "no dialog \"$1\" within ${2:-20} s" _ctl_find_dialog "$1" >/dev/null
  sleep 0.3
  _ctl_find_dialog "$1"
}
ctl_no_dialog() { ! _ctl_find_dialog "$1" >/dev/null; }

_ctl_geometry() { eval "$(xdotool getwindowgeometry --shell "$1")"; }
# The toolkit dialog lays its buttons out in one row at the bottom (margins 20 and 16, 10 apart,
# 36 high, sharing the width); the middle of the request dialog's mode row lies 110 px above the
# dialog's bottom edge, Control left of the middle and View right of it. Each click is repeated
# until it took effect: a click that reaches a dialog before it takes input is lost.
_ctl_click_button() {
  local WIDTH HEIGHT X Y WINDOW SCREEN n=$2 i=$3
  _ctl_geometry "$1"
  local w=$(((WIDTH - 40 - 10 * (n - 1)) / n))
  prog_click "$1" $((20 + i * (w + 10) + w / 2)) $((HEIGHT - 16 - 18))
}
# ctl_dialog_button WIN N I: clicks button I of a row of N, which closes the dialog.
ctl_dialog_button() {
  local try
  for try in 1 2 3; do
    _ctl_click_button "$@"
    _prog_poll 5 _prog_unviewable "$1" && return 0
  done
  fail "dialog $1 did not close on button $3 of $2"
}
_ctl_selected() { [ "$(grep -c "] $1 mode selected" "$PROG_WORK/${CTL_PROG:-ctl}.log")" -gt "$2" ]; }
# ctl_dialog_mode WIN view|control: ticks a mode in the request dialog (of program CTL_PROG, ctl
# unless set).
ctl_dialog_mode() {
  local WIDTH HEIGHT X Y WINDOW SCREEN dx=-75 name=Control try n
  [ "$2" = view ] && { dx=70; name=View; }
  n=$(grep -c "] $name mode selected" "$PROG_WORK/${CTL_PROG:-ctl}.log")
  for try in 1 2 3; do
    _ctl_geometry "$1"
    prog_click "$1" $((WIDTH / 2 + dx)) $((HEIGHT - 110))
    _prog_poll 3 _ctl_selected "$name" "$n" && return 0
  done
  fail "the request dialog did not take the $2 mode"
}

# xinputwatch on the program's display: every key and button the X server processes.
ctl_watch_input() {
  "$RA_BUILD_DIR/tests/controlled/xinputwatch" > "$PROG_WORK/input.log" 2>&1 &
  _prog_pids+=($!)
  prog_wait_log input '^ready' 10
}
input_mark() { wc -l < "$PROG_WORK/input.log"; }
# input_since MARK: the input lines after MARK.
input_since() { tail -n +"$(($1 + 1))" "$PROG_WORK/input.log"; }
pointer() { xdotool getmouselocation --shell | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END{print x","y}'; }
# How often the program has returned to idle; ctl_wait_idle N SECONDS waits until it is more than N.
idle_count() { grep -c "Session state .* -> idle" "$PROG_WORK/ctl.log" 2>/dev/null || true; }
_ctl_idle_past() { [ "$(idle_count)" -gt "$1" ]; }
ctl_wait_idle() { _prog_poll "$2" _ctl_idle_past "$1" || fail "the program did not return to idle within $2 s"; }
drop_count() { grep -c "Remote control not granted, dropping" "$PROG_WORK/ctl.log" 2>/dev/null || true; }

_ctl_input_arrived() {
  input_since "$1" | grep -q 'key press 0x61' && input_since "$1" | grep -q 'button press 1' \
    && [ "$(pointer)" = "960,540" ]
}
_ctl_input_dropped() { [ "$(drop_count)" -ge "$1" ]; }
# send_input HARNESS arrived|nothing: the harness's move-and-click and A key (five messages).
# Waits until they reached the X server, or until the program has dropped all five; prints
# "arrived", "nothing" or what happened instead.
send_input() {
  xdotool mousemove 10 10
  local mark drops; mark=$(input_mark); drops=$(drop_count)
  hsay "$1" mouse
  hsay "$1" key
  if [ "$2" = arrived ]; then
    _prog_poll 20 _ctl_input_arrived "$mark"
  else
    _prog_poll 20 _ctl_input_dropped $((drops + 5))
  fi
  if _ctl_input_arrived "$mark"; then
    echo arrived
  elif [ -z "$(input_since "$mark")" ] && [ "$(pointer)" = "10,10" ] && _ctl_input_dropped $((drops + 5)); then
    echo nothing
  else
    echo "partly: pointer $(pointer), dropped $(($(drop_count) - drops)), events: $(input_since "$mark" | tr '\n' ' ')"
  fi
}

# ctl_broken_session HARNESS MODE N K: the harness asks for Control, the user allows MODE, the
# harness's Nth session shows a frame; namespace A's end of the link is cut until both ends ended
# it (the harness's Kth break; the time the program did in BROKE), then it comes back.
ctl_veth_a() { ip -n "$RA_NETNS_A" -o link show type veth | awk -F'[ :@]+' '{print $2}'; }
ctl_broken_session() {
  local dlg idle veth; veth=$(ctl_veth_a)
  hsay "$1" "connect control"
  dlg=$(ctl_dialog "Remote Connection Request")
  ctl_dialog_mode "$dlg" "$2"
  ctl_dialog_button "$dlg" 3 2
  hwait_count "$1" '^first-frame' "$3" 40
  idle=$(idle_count)
  ip -n "$RA_NETNS_A" link set "$veth" down
  _prog_poll 90 _ctl_idle_past "$idle" || fail "the program did not notice the cut link"
  BROKE=$(date +%s)
  hwait_count "$1" '^session-end flag=CrashExit' "$4" 60
  ip -n "$RA_NETNS_A" link set "$veth" up
  ip netns exec "$RA_NETNS_A" ping -c1 -W5 "$RA_IP_B" >/dev/null || fail "the link did not come back"
}
# ctl_unasked_reconnect HARNESS ASK MODE INPUT A N: the broken-off harness asks again with the
# reconnect mark, for ASK (view or control); its Ath answer accepts without the dialog, in the
# broken session's MODE (0 View, 1 Control) whatever was asked; its input then INPUT (arrived or
# nothing); its Nth session ends with its close.
ctl_unasked_reconnect() {
  local a got
  sleep 1
  hsay "$1" "connect reconnect $2"
  hwait_count "$1" '^answer-json' "$5" 20
  a=$(grep '^answer-json' "$PROG_WORK/$1.log" | tail -n1)
  echo "$a" | grep -q '"ack":4,' || fail "the reconnect was not accepted: $a"
  echo "$a" | grep -q "\"mode\":$3," || fail "the reconnect was granted another mode than the broken session's: $a"
  ctl_no_dialog "Remote Connection Request" || fail "the reconnect of the broken-off partner got the dialog"
  hwait_count "$1" '^first-frame' "$6" 40
  got=$(send_input "$1" "$4")
  [ "$got" = "$4" ] || fail "the reconnected session's input: $got, not $4"
  hsay "$1" close
  hwait_count "$1" '^session-end' "$6" 30
}
