#!/usr/bin/env bash
# real_session_end.sh ZUVIWIN FIXTURE HELPER OUTDIR
#
# The real program ended from outside as a desktop ends it, with real
# signals and a real X server that goes away:
#   - SIGTERM, SIGINT and SIGHUP, each after a file was opened and reversed;
#   - SIGTERM while the Voice dialog records from the server's pipe source;
#   - the X server killed under it, after a Reverse and while recording.
# Each time the program must end with status 0 and leave both temp files
# with headers that describe their sounds, and the sounds behind them: the
# file opened, its reverse, every byte recorded. Nobody was asked about the
# unsaved Reverse, so the next start keeps it, as after a crash.
#
# Needs DISPLAY, and the private sound server with its pipe sources
# (PULSE_SERVER; scripts/test starts both); skips with status 77 without
# them. The X server that is killed is one of its own.
set -euo pipefail
app=$(realpath "$1") fixture=$(realpath "$2") helper=$(realpath "$3") out=$(realpath -m "$4")
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
support=$here/../support
scripts=$here/../../scripts

if [ -z "${PA_DIR:-}" ] && [ -n "${PULSE_SERVER:-}" ]; then
  PA_DIR=${PULSE_SERVER#unix:}
  PA_DIR=${PA_DIR%/*}
fi
if [ -z "${DISPLAY:-}" ] || [ -z "${PULSE_SERVER:-}" ] || [ ! -p "${PA_DIR:-}/u8.fifo" ]; then
  echo "SKIP: needs DISPLAY and the private sound server (scripts/test starts both)"
  exit 77
fi
for tool in xdotool import pactl Xvfb; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

rm -rf "$out"; mkdir -p "$out"
"$fixture" sounds "$out"
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
# 8-bit mono at 11025 Hz, the new sound's format, straight from the pipe
# source in its own format: exact to the byte.
pactl set-default-source u8fifo
rate=11025
"$helper" sound "$out/fed.raw" $((rate * 2)) 71

# shellcheck source-path=SCRIPTDIR/../support source=xsession.sh
. "$support/xsession.sh"
shared_display=$DISPLAY
own_xvfb=
cleanup() {
  stop_app
  if [ -n "$own_xvfb" ]; then
    kill -TERM "$own_xvfb" 2>/dev/null || true
    wait "$own_xvfb" 2>/dev/null || true
  fi
  pactl set-default-source s16sink.monitor 2>/dev/null || true
}

# Bytes [48, 48 + LENGTH) of a temp file.
temp_data() { tail -c +49 "$1" | head -c "$2"; }
# "CHANNELS RATE BITS LENGTH" as a temp file's header states them.
header_of() {
  field() { od -An -tu"$2" -j"$1" -N"$2" "$3" | tr -d ' '; } # OFFSET SIZE FILE
  echo "$(field 22 2 "$1") $(field 24 4 "$1") $(field 34 2 "$1") $(field 44 4 "$1")"
}
recorder_runs() { pactl list source-outputs | grep -q 'Corked: no'; }
size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
# Waits (up to ten seconds) until FILE holds at least BYTES bytes.
grown_to() { # FILE BYTES
  for _ in $(seq 100); do
    [ "$(size_of "$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

# A fresh working folder and the program in it, its window up.
start() { # NAME [FILE]
  work=$out/$1; mkdir -p "$work"; cd "$work"
  "$app" "${@:2}" >"$work/app.log" 2>&1 & app_pid=$!
  main=$(window_titled '^zuviwin$') || fail "$1: no window titled zuviwin"
}
# The program must end by itself, with status 0.
ended() { # NAME
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "$1: the program did not end"
  local status=0; wait "$app_pid" || status=$?
  app_pid=
  [ $status = 0 ] || fail "$1: exit status $status ($(tail -3 "$work/app.log" | tr '\n' ' '))"
}

# take.wav opened from the command line, then Reverse into slot 0: its data
# reaches the file before the operation commits.
"$helper" data "$out/take.wav" "$out/take.raw"
"$helper" data "$out/reversed.wav" "$out/reversed.raw"
sound_bytes=$(size_of "$out/take.raw")
open_and_reverse() { # NAME
  start "$1" "$out/take.wav"
  keys "$main" alt+o r
  grown_to "$work/zuvif.tmp" $((48 + sound_bytes)) || fail "$1: the Reverse did not reach zuvif.tmp"
}
check_reversed() { # NAME
  for tmp in zuvif.tmp zuvis.tmp; do
    [ "$(header_of "$work/$tmp")" = "1 11025 16 $sound_bytes" ] ||
      fail "$1: $tmp's header says $(header_of "$work/$tmp") (channels rate bits length)"
  done
  cmp <(temp_data "$work/zuvis.tmp" "$sound_bytes") "$out/take.raw" ||
    fail "$1: zuvis.tmp does not hold the sound opened"
  cmp <(temp_data "$work/zuvif.tmp" "$sound_bytes") "$out/reversed.raw" ||
    fail "$1: zuvif.tmp does not hold its reverse"
}

# The Voice dialog records into slot 1 while the fed bytes come in; waits
# until all of them are in zuvis.tmp.
record_fed() { # NAME
  start "$1"
  keys "$main" alt+v r
  voice=$(window_titled '^Voice$') || fail "$1: Alt+V R opened no Voice dialog"
  # "Record": 6,49 71 x 12 in the dialog's 83 x 114 dialog units.
  local W H
  eval "$(xdotool getwindowgeometry --shell "$voice")"
  W=$WIDTH H=$HEIGHT
  xdotool windowfocus --sync "$voice"
  xdotool mousemove --window "$voice" $(( (6 * 2 + 71) * W / 166 )) $(( (49 * 2 + 12) * H / 228 )) click 1
  # The recorder takes the source's bytes from the moment its stream runs.
  soon recorder_runs || fail "$1: Record started no recording on the server"
  "$helper" feed "$PA_DIR/u8.fifo" "$out/fed.raw" $((rate * 4)) || fail "$1: feeding the source failed"
  grown_to "$work/zuvis.tmp" $((48 + $(size_of "$out/fed.raw"))) ||
    fail "$1: the recording did not reach zuvis.tmp as it came ($(size_of "$work/zuvis.tmp") bytes)"
}
check_recorded() { # NAME
  local fed; fed=$(size_of "$out/fed.raw")
  [ "$(header_of "$work/zuvis.tmp")" = "1 11025 8 $fed" ] ||
    fail "$1: zuvis.tmp's header says $(header_of "$work/zuvis.tmp"), not the recording's"
  cmp <(temp_data "$work/zuvis.tmp" "$fed") "$out/fed.raw" ||
    fail "$1: zuvis.tmp does not hold the bytes recorded"
  [ "$(header_of "$work/zuvif.tmp")" = "1 11025 8 0" ] ||
    fail "$1: zuvif.tmp's header says $(header_of "$work/zuvif.tmp")"
}

for signal in TERM INT HUP; do
  open_and_reverse "sig$signal"
  kill -"$signal" "$app_pid"
  ended "sig$signal"
  check_reversed "sig$signal"
done

# The next start in the same folder keeps the unsaved Reverse and says so;
# the file opened, which is the user's own, is not kept.
work=$out/sigTERM; cd "$work"
"$app" >>"$work/app.log" 2>&1 & app_pid=$!
box=$(window_titled '^\^_\^$') || fail "after SIGTERM the next start showed no box titled ^_^"
keys "$box" Return
window_titled '^zuviwin$' >/dev/null || fail "after the box no window titled zuviwin"
mapfile -t kept < <(find . -maxdepth 1 -name 'zuviwin-recovered-*.wav')
[ ${#kept[@]} = 1 ] || fail "after SIGTERM the next start kept ${#kept[@]} files, not the one reversed"
cmp <(tail -c +49 "${kept[0]}") "$out/reversed.raw" || fail "the kept file is not the reversed sound"
kill -TERM "$app_pid"
ended recovered-after-sigTERM

record_fed recording-sigTERM
kill -TERM "$app_pid"
ended recording-sigTERM
check_recorded recording-sigTERM

# An X server of its own, killed under the program.
for what in reversed recorded; do
  XVFB_FIRST=190 XVFB_LOG=$out/xvfb-$what.log . "$scripts/virtual-display.sh"
  own_xvfb=$XVFB_PID
  if [ $what = reversed ]; then open_and_reverse "x-gone-$what"; else record_fed "x-gone-$what"; fi
  killed_xvfb=$own_xvfb
  kill -KILL "$own_xvfb"; wait "$own_xvfb" 2>/dev/null || true; own_xvfb=
  # A killed X server leaves its socket and lock, which would keep the
  # number from the next one; once the lock is gone another test's server
  # may already hold the number, so only a lock still naming ours goes.
  if [ "$(tr -d ' ' <"/tmp/.X${DISPLAY#:}-lock" 2>/dev/null)" = "$killed_xvfb" ]; then
    rm -f "/tmp/.X11-unix/X${DISPLAY#:}" "/tmp/.X${DISPLAY#:}-lock"
  fi
  ended "x-gone-$what"
  if [ $what = reversed ]; then check_reversed "x-gone-$what"; else check_recorded "x-gone-$what"; fi
  DISPLAY=$shared_display
done
echo "PASS"
