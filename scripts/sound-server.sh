# shellcheck shell=sh
# Sourced with PA_DIR set: starts a private PulseAudio daemon in PA_DIR for the
# device tests and exports the client environment and PA_PID. The caller stops
# it (kill -TERM "$PA_PID"; wait "$PA_PID"). Also exports SOUND_SERVER=pulseaudio
# and SOUND_SERVER_PIDS (the daemon's PID), as scripts/pipewire-server.sh does
# for its processes.
#
# The server has one null sink and one pipe source per tested format, so
# every round trip is exact to the byte (a stream in another format than its
# sink would be resampled):
#   s16sink  s16le 44100 Hz stereo (the default sink; its monitor is the
#            default source)
#   u8sink   u8 11025 Hz mono
#   u8sink22050, s16sink48000   the other rates a playback test plays at
#   s16fifo  pipe source fed through $PA_DIR/s16.fifo, s16le 44100 Hz stereo
#   u8fifo   pipe source fed through $PA_DIR/u8.fifo, u8 11025 Hz mono
# Null sinks need norewinds=1: without it every new stream loses its first
# frames and an idle monitor is slow to deliver.
_pa_dir=${PA_DIR:?set PA_DIR to a folder for the private sound server}
rm -rf "$_pa_dir"
mkdir -p "$_pa_dir/home" "$_pa_dir/run" "$_pa_dir/config" "$_pa_dir/state"
chmod 700 "$_pa_dir" "$_pa_dir/run"
cat > "$_pa_dir/test.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$_pa_dir/native
load-module module-null-sink sink_name=s16sink format=s16le rate=44100 channels=2 norewinds=1
load-module module-null-sink sink_name=u8sink format=u8 rate=11025 channels=1 norewinds=1
load-module module-null-sink sink_name=u8sink22050 format=u8 rate=22050 channels=1 norewinds=1
load-module module-null-sink sink_name=s16sink48000 format=s16le rate=48000 channels=2 norewinds=1
load-module module-pipe-source source_name=s16fifo file=$_pa_dir/s16.fifo format=s16le rate=44100 channels=2
load-module module-pipe-source source_name=u8fifo file=$_pa_dir/u8.fifo format=u8 rate=11025 channels=1
set-default-sink s16sink
set-default-source s16sink.monitor
PA
printf 'autospawn = no\n' > "$_pa_dir/client.conf"
# A private home and runtime folder: otherwise the daemon, and even a client
# that fails to connect, write under the real home and /tmp/pulse-*.
export HOME="$_pa_dir/home" XDG_RUNTIME_DIR="$_pa_dir/run" XDG_CONFIG_HOME="$_pa_dir/config" \
       PULSE_RUNTIME_PATH="$_pa_dir/run/pulse" PULSE_STATE_PATH="$_pa_dir/state" \
       PULSE_CLIENTCONFIG="$_pa_dir/client.conf" PULSE_SERVER="unix:$_pa_dir/native"
# The tests find the fifos here.
export PA_DIR="$_pa_dir"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY
pulseaudio -n -F "$_pa_dir/test.pa" --daemonize=no --exit-idle-time=-1 --disallow-exit \
  --use-pid-file=no --realtime=no --high-priority=no --log-target=file:"$_pa_dir/pulse.log" &
PA_PID=$!
SOUND_SERVER_PIDS=$PA_PID
export PA_PID SOUND_SERVER_PIDS SOUND_SERVER=pulseaudio
# A module that fails to load does not stop the daemon: wait until the last
# source exists, and give up after about five seconds.
_pa_n=0
# (No pipe into grep -q: under pipefail an early exit of grep could fail it.)
until case "$(pactl list short sources 2>/dev/null)" in *u8fifo*) true ;; *) false ;; esac; do
  _pa_n=$((_pa_n + 1))
  if [ "$_pa_n" -gt 500 ] || ! kill -0 "$PA_PID" 2>/dev/null; then
    echo "sound-server.sh: the private sound server did not start:" >&2
    cat "$_pa_dir/pulse.log" >&2
    kill -TERM "$PA_PID" 2>/dev/null || true
    unset PA_PID PULSE_SERVER SOUND_SERVER_PIDS SOUND_SERVER
    # shellcheck disable=SC2317 # exit only when run rather than sourced
    return 1 2>/dev/null || exit 1
  fi
  sleep 0.01
done
unset _pa_dir _pa_n
