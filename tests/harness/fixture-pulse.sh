#!/usr/bin/env bash
# CTest fixture: a private PulseAudio server with a null sink as the default sink and a 440 Hz sine
# source as the default source, reached through PULSE_SERVER. Nothing plays to a real device.
set -eu
action=$1 state=$2
dir=$state/pulse
mkdir -p "$state"
case $action in
start)
  bash "$0" stop "$state" || true
  rm -rf "$dir"; mkdir -p "$dir/home" "$dir/runtime"; chmod 700 "$dir/runtime"
  HOME=$dir/home XDG_RUNTIME_DIR=$dir/runtime XDG_CONFIG_HOME=$dir/home \
  DBUS_SESSION_BUS_ADDRESS=disabled: PULSE_SERVER= \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
      --log-target=file:"$dir/pulse.log" \
      -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
      -L "module-null-sink sink_name=ra_null rate=48000" \
      -L "module-sine-source source_name=ra_sine frequency=440 rate=48000" \
      > "$dir/stdout.log" 2>&1 &
  echo $! > "$dir/pid"
  for _ in $(seq 100); do
    if PULSE_SERVER=unix:$dir/native pactl info >/dev/null 2>&1; then
      PULSE_SERVER=unix:$dir/native pactl set-default-sink ra_null
      PULSE_SERVER=unix:$dir/native pactl set-default-source ra_sine
      echo "PULSE_SERVER=unix:$dir/native" > "$state/pulse.env"
      echo "PulseAudio on $dir/native"
      exit 0
    fi
    sleep 0.1
  done
  echo "PulseAudio did not start:"; cat "$dir/stdout.log" "$dir/pulse.log" 2>/dev/null; exit 1 ;;
stop)
  if [ -f "$dir/pid" ]; then
    pid=$(cat "$dir/pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -f "$dir/pid" "$state/pulse.env" ;;
esac
