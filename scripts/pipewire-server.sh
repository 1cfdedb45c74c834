# shellcheck shell=sh
# Sourced with PW_DIR set: starts a private PipeWire in PW_DIR as Debian 12's
# desktops run it (PipeWire, WirePlumber and the PulseAudio service
# pipewire-pulse, on a private D-Bus session), exports the client
# environment, and exports PA_DIR (the folder the tests find the pipe sources
# in), SOUND_SERVER=pipewire, PW_PULSE_PID (pipewire-pulse, the server the
# clients talk to), PW_GRAPH_PID (pipewire, which runs the devices) and
# SOUND_SERVER_PIDS (all four processes, newest first). The caller stops
# them: for p in $SOUND_SERVER_PIDS; do kill -TERM "$p"; done
#
# PW_RATES=native lets the graph run at 11025, 22050, 44100 and 48000 Hz, so
# a stream at one of them is not resampled; unset, or default, the graph runs
# at 48 kHz and resamples everything else, as Debian's configuration does.
# PW_RATES stays exported, so tests know which.
#
# The same sinks and sources as scripts/sound-server.sh makes (s16sink,
# u8sink, u8sink22050, s16sink48000, s16fifo, u8fifo; the default source is
# s16sink's monitor), with
# two differences the tests meet: a pipe source is clocked and sends silence
# while nobody writes to it, and a null sink's samples go through floats.
_pw_dir=${PW_DIR:?set PW_DIR to a folder for the private PipeWire}
rm -rf "$_pw_dir"
mkdir -p "$_pw_dir/home" "$_pw_dir/run" "$_pw_dir/config/pipewire/pipewire.conf.d" \
  "$_pw_dir/state" "$_pw_dir/data" "$_pw_dir/pstate"
chmod 700 "$_pw_dir" "$_pw_dir/run"
export PW_RATES=${PW_RATES:-default}
case $PW_RATES in
  native)
    printf 'context.properties = { default.clock.allowed-rates = [ 11025 22050 44100 48000 ] }\n' \
      > "$_pw_dir/config/pipewire/pipewire.conf.d/rates.conf" ;;
  default) ;;
  *) echo "pipewire-server.sh: PW_RATES is native or default" >&2
     # shellcheck disable=SC2317 # exit only when run rather than sourced
     return 1 2>/dev/null || exit 1 ;;
esac
printf 'autospawn = no\n' > "$_pw_dir/client.conf"
# A private home, runtime and state: nothing lands under the real ones.
export HOME="$_pw_dir/home" XDG_RUNTIME_DIR="$_pw_dir/run" XDG_CONFIG_HOME="$_pw_dir/config" \
       XDG_STATE_HOME="$_pw_dir/state" XDG_DATA_HOME="$_pw_dir/data" \
       PULSE_RUNTIME_PATH="$_pw_dir/run/pulse" PULSE_STATE_PATH="$_pw_dir/pstate" \
       PULSE_CLIENTCONFIG="$_pw_dir/client.conf" PULSE_SERVER="unix:$_pw_dir/run/pulse/native" \
       PIPEWIRE_RUNTIME_DIR="$_pw_dir/run"
export PA_DIR="$_pw_dir"
unset DISPLAY WAYLAND_DISPLAY

# Waits (about five seconds at most) until the command succeeds; 1 if not.
_pw_until() {
  _pw_n=0
  until "$@" >/dev/null 2>&1; do
    _pw_n=$((_pw_n + 1))
    [ "$_pw_n" -gt 500 ] && return 1
    sleep 0.01
  done
}
# pactl, saying which command failed.
_pw_pactl() {
  pactl "$@" >/dev/null || { echo "pipewire-server.sh: pactl $* failed" >&2; return 1; }
}
_pw_fail() {
  echo "pipewire-server.sh: $1" >&2
  for _pw_f in "$_pw_dir"/*.log; do echo "== $_pw_f" >&2; tail -n 20 "$_pw_f" >&2; done
  for _pw_p in $SOUND_SERVER_PIDS; do kill -TERM "$_pw_p" 2>/dev/null || true; done
  unset SOUND_SERVER_PIDS PW_PULSE_PID PW_GRAPH_PID PULSE_SERVER SOUND_SERVER
}

# WirePlumber stops without a D-Bus session.
dbus-daemon --session --nofork --nopidfile --address="unix:path=$_pw_dir/run/bus" \
  >"$_pw_dir/dbus.log" 2>&1 &
SOUND_SERVER_PIDS=$!
export DBUS_SESSION_BUS_ADDRESS="unix:path=$_pw_dir/run/bus"
if _pw_until test -S "$_pw_dir/run/bus"; then
  pipewire >"$_pw_dir/pipewire.log" 2>&1 &
  PW_GRAPH_PID=$!
  SOUND_SERVER_PIDS="$! $SOUND_SERVER_PIDS"
  if _pw_until test -S "$_pw_dir/run/pipewire-0"; then
    wireplumber >"$_pw_dir/wireplumber.log" 2>&1 &
    SOUND_SERVER_PIDS="$! $SOUND_SERVER_PIDS"
    pipewire-pulse >"$_pw_dir/pipewire-pulse.log" 2>&1 &
    PW_PULSE_PID=$!
    SOUND_SERVER_PIDS="$! $SOUND_SERVER_PIDS"
    export SOUND_SERVER_PIDS PW_PULSE_PID PW_GRAPH_PID SOUND_SERVER=pipewire
    if _pw_until pactl info &&
       _pw_pactl load-module module-null-sink sink_name=s16sink format=s16le rate=44100 \
         channels=2 norewinds=1 &&
       _pw_pactl load-module module-null-sink sink_name=u8sink format=u8 rate=11025 channels=1 \
         norewinds=1 &&
       _pw_pactl load-module module-null-sink sink_name=u8sink22050 format=u8 rate=22050 \
         channels=1 norewinds=1 &&
       _pw_pactl load-module module-null-sink sink_name=s16sink48000 format=s16le rate=48000 \
         channels=2 norewinds=1 &&
       _pw_pactl load-module module-pipe-source source_name=s16fifo file="$_pw_dir/s16.fifo" \
         format=s16le rate=44100 channels=2 &&
       _pw_pactl load-module module-pipe-source source_name=u8fifo file="$_pw_dir/u8.fifo" \
         format=u8 rate=11025 channels=1 &&
       _pw_pactl set-default-sink s16sink && _pw_pactl set-default-source s16sink.monitor; then
      :
    else
      _pw_fail "pipewire-pulse did not take the sinks and sources"
    fi
  else
    _pw_fail "pipewire did not start"
  fi
else
  _pw_fail "the D-Bus session did not start"
fi
unset _pw_dir _pw_n _pw_f _pw_p
if [ -z "${PW_PULSE_PID:-}" ]; then
  # shellcheck disable=SC2317 # exit only when run rather than sourced
  return 1 2>/dev/null || exit 1
fi
