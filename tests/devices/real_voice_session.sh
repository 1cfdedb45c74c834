#!/usr/bin/env bash
# real_voice_session.sh ZUVIWIN HELPER OUTDIR
#
# The real program on a real X display and the private sound server, used
# with the mouse on the dialogs' buttons as a user would: "&Record...",
# "Format..." to choose 16-bit stereo at 44100 Hz, Record while known audio
# is fed to the server's pipe source, Stop, OK, Save As: the saved file must
# hold exactly what was fed (with a clocked source's silence around it).
# "&Play..." then plays it with a Pause and a Restart in the middle: the
# sink's monitor must hear the whole sound in order with the pause's silence
# inside. A second recording left with Cancel must leave the sound as it
# was. Screenshots stay in OUTDIR.
#
# Needs DISPLAY and the private sound server (PULSE_SERVER; scripts/test
# starts both, PulseAudio or PipeWire, and says which in SOUND_SERVER and
# PW_RATES, which the helper reads); skips with status 77 without them.
set -euo pipefail
app=$(realpath "$1") helper=$(realpath "$2") out=$(realpath -m "$3")
support=$(dirname "$(realpath "${BASH_SOURCE[0]}")")/../support

# The server's folder holds its pipe sources: PA_DIR, or where its socket is.
if [ -z "${PA_DIR:-}" ] && [ -n "${PULSE_SERVER:-}" ]; then
  PA_DIR=${PULSE_SERVER#unix:}
  PA_DIR=${PA_DIR%/*}
fi
if [ -z "${DISPLAY:-}" ] || [ -z "${PULSE_SERVER:-}" ] || [ ! -p "${PA_DIR:-}/s16.fifo" ]; then
  echo "SKIP: needs DISPLAY and the private sound server (scripts/test starts both)"
  exit 77
fi
for tool in xdotool import pactl parec; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

rm -rf "$out"; mkdir -p "$out/work"
cd "$out/work"
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
pactl set-default-sink s16sink
pactl set-default-source s16fifo
rate=$((44100 * 4))

# shellcheck source-path=SCRIPTDIR/../support source=xsession.sh
. "$support/xsession.sh"
capture_pid=
cleanup() {
  if [ -n "$capture_pid" ]; then kill "$capture_pid" 2>/dev/null || true; fi
  stop_app
  # The server's defaults as its script set them.
  pactl set-default-sink s16sink 2>/dev/null || true
  pactl set-default-source s16sink.monitor 2>/dev/null || true
}

# A click in the middle of a control, its place given in dialog units as
# the template has it (X Y CX CY) and the dialog's size in them (DW DH):
# the dialog's client area is the template's size turned into pixels.
click_control() { # WINDOW DW DH X Y CX CY
  local W H
  eval "$(xdotool getwindowgeometry --shell "$1")"
  W=$WIDTH H=$HEIGHT
  local px=$(( ($4 * 2 + $6) * W / ($2 * 2) )) py=$(( ($5 * 2 + $7) * H / ($3 * 2) ))
  xdotool windowfocus --sync "$1"
  xdotool mousemove --window "$1" "$px" "$py" click 1
  sleep 0.15
}
# The Voice dialog's controls (83 x 114).
voice() { # NAME
  case $1 in
    format) click_control "$voice" 83 114 6 36 71 12 ;;
    record) click_control "$voice" 83 114 6 49 71 12 ;;
    play) click_control "$voice" 83 114 6 62 71 12 ;;
    stop) click_control "$voice" 83 114 6 75 71 12 ;;
    ok) click_control "$voice" 83 114 6 90 32 15 ;;
    cancel) click_control "$voice" 83 114 45 90 32 15 ;;
  esac
}
# The Play dialog's (102 x 99) and Wave Format Setup's (120 x 75).
playdlg() {
  case $1 in
    play) click_control "$play" 102 99 7 40 55 15 ;;
    stop) click_control "$play" 102 99 7 57 55 15 ;;
    pause) click_control "$play" 102 99 63 40 30 15 ;;
    restart) click_control "$play" 102 99 63 57 30 15 ;;
    ok) click_control "$play" 102 99 7 74 86 15 ;;
  esac
}
setup() {
  case $1 in
    ok) click_control "$setup" 120 75 6 55 44 14 ;;
    channels) click_control "$setup" 120 75 63 5 51 12 ;;
    rate) click_control "$setup" 120 75 69 22 35 12 ;;
    bits) click_control "$setup" 120 75 63 39 51 12 ;;
  esac
}

# Whether the server lists one of the program's streams (pactl list WHAT)
# as a sound mixer shows it: by the program's name and icon, and its role.
mixer_shows() { # WHAT
  pactl list "$1" | awk -v RS= '/application.name = "zuviwin"/' > "$out/$1.txt"
  grep -q 'application.icon_name = "org.zuviwin.Zuviwin"' "$out/$1.txt" &&
    grep -q 'media.role = "production"' "$out/$1.txt"
}

# Whether a slot's temp file, which a recording is written through to as
# it comes (after the header's 48 bytes), holds the whole of SOUNDFILE.
recording_holds() { # SOUNDFILE
  local f
  for f in zuvif.tmp zuvis.tmp; do
    [ -e "$f" ] && tail -c +49 "$f" > so-far.raw && "$helper" holds so-far.raw "$1" && return 0
  done
  return 1
}

# Records SOUNDFILE from the fed source with the Voice dialog up; leaves it
# stopped once the recording holds all of it.
record_fed() {
  voice record
  mixer_shows source-outputs || fail "the recording stream does not carry the program's name"
  "$helper" feed "$PA_DIR/s16.fifo" "$1" "$rate" || fail "feeding the source failed"
  soon recording_holds "$1" || fail "the recording never held all that was fed"
  voice stop
}

# Whether FILE holds the recording of EXPECTED (its data extracted into
# RAW): exactly that, or, from a clocked source (PipeWire's), that with the
# source's silence around it.
saved_as() { # FILE RAW EXPECTED
  "$helper" data "$out/$1" "$2" && "$helper" holds "$2" "$3"
}
# Whether FILE holds exactly the data in RAW (extracted into COPY).
saved_again() { # FILE COPY RAW
  "$helper" data "$out/$1" "$2" && cmp "$2" "$3"
}

"$helper" sound take.raw $((rate * 3)) 61
"$helper" sound other.raw $((rate * 2)) 62

"$app" >"$out/app.log" 2>&1 & app_pid=$!
main=$(window_titled '^zuviwin$') || fail "no window titled zuviwin"
settle; shot started

# Record in a chosen format.
keys "$main" alt+v r
voice=$(window_titled '^Voice$') || fail "Alt+V R opened no Voice dialog"
shot voice
voice format
setup=$(window_titled '^Wave Format Setup$') || fail "Format... opened no Wave Format Setup"
setup channels; xdotool key Down Return; sleep 0.2
setup bits; xdotool key Down Return; sleep 0.2
setup rate; xdotool key ctrl+a; xdotool type --delay 40 44100; sleep 0.2
shot format-chosen
setup ok
gone "$setup" || fail "Wave Format Setup stayed up after OK"
record_fed take.raw
shot recorded
voice ok
gone "$voice" || fail "the Voice dialog stayed up after OK"
settle; shot kept

keys "$main" alt+f a
dialog=$(new_window "$main") || fail "Alt+F A opened no dialog"
xdotool windowfocus --sync "$dialog"
xdotool key --delay 30 ctrl+a
xdotool type --delay 20 "$out/take.wav"
xdotool key Return
gone "$dialog" || fail "the Save As dialog stayed up"
soon saved_as take.wav saved.raw take.raw || fail "the saved recording is not what was fed"

# Play it, with a pause in the middle.
parec -d s16sink.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=20 \
  > capture.raw & capture_pid=$!
for i in $(seq 100); do [ -s capture.raw ] && break; sleep 0.05; done
keys "$main" alt+v p
play=$(window_titled '^Play$') || fail "Alt+V P opened no Play dialog"
playdlg play
soon "$helper" begun capture.raw take.raw "$rate" || fail "the monitor heard no playing"
playdlg pause; shot paused
mixer_shows sink-inputs || fail "the playback stream does not carry the program's name"
soon "$helper" paused capture.raw take.raw $((rate / 2)) || fail "Pause did not stop the sound"
playdlg restart
soon "$helper" heard capture.raw take.raw $((rate / 2)) || fail "Restart did not play the rest"
shot played
# OK comes on once the end of the sound has played out: clicked till the
# dialog goes.
play_closed() {
  xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$play" || return 0
  playdlg ok
  return 1
}
soon play_closed || fail "the Play dialog stayed up after OK"
kill -INT "$capture_pid"; wait "$capture_pid" 2>/dev/null || true; capture_pid=
"$helper" heard capture.raw take.raw $((rate / 2)) ||
  fail "the monitor did not hear the whole recording, in order, with the pause's silence"

# A second recording left with Cancel keeps the sound.
keys "$main" alt+v r
voice=$(window_titled '^Voice$') || fail "the Voice dialog did not open again"
record_fed other.raw
voice cancel
gone "$voice" || fail "the Voice dialog stayed up after Cancel"
rm -f "$out/take.wav" # so that only this Save can make it again
keys "$main" alt+f s
soon saved_again take.wav resaved.raw saved.raw || fail "Cancel did not keep the sound"

keys "$main" alt+f x
for i in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end"
status=0; wait "$app_pid" || status=$?
app_pid=
[ $status = 0 ] || fail "exit status $status"
echo "PASS: screenshots in $out"
