#!/usr/bin/env bash
# crash_session.sh ZUVIWIN FIXTURE OUTDIR
#
# The real program killed with SIGKILL and started again in the same folder,
# on a real X display, driven with the keyboard:
# - killed after an unsaved Reverse: the next start shows one box titled ^_^
#   before its window, and keeps a zuviwin-recovered-*.wav file beside the
#   temp files that holds the reversed sound byte for byte;
# - after a clean end (Exit): the next start keeps nothing and says nothing;
# - killed after Reverse and Save: nothing is kept;
# - a kept sound never takes a name that is there: the next free one;
# - a second copy started beside a running one is refused ("Can't Open temp
#   file 0", exit 0) and touches neither temp file.
# Screenshots stay in OUTDIR.
#
# Needs DISPLAY and PULSE_SERVER (scripts/test starts both); skips with
# status 77 without them.
set -euo pipefail
app=$1 fixture=$2 out=$3
support=$(dirname "$(realpath "${BASH_SOURCE[0]}")")/../support

if [ -z "${DISPLAY:-}" ] || [ -z "${PULSE_SERVER:-}" ]; then
  echo "SKIP: needs DISPLAY and PULSE_SERVER (scripts/test starts both)"
  exit 77
fi
for tool in xdotool import cmp od; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

rm -rf "$out"; mkdir -p "$out/work"
cd "$out/work"
"$fixture" sounds "$out"
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

# shellcheck source-path=SCRIPTDIR/../support source=xsession.sh
. "$support/xsession.sh"

# The RIFF size field (a running program's mark: 1 unsaved, 2 in a file of
# the user's) and the data length of a temp file's header.
header() { echo "$(od -An -tu4 -j4 -N4 "$1" | tr -d ' ') $(od -An -tu4 -j44 -N4 "$1" | tr -d ' ')"; }
says() { [ -f "$1" ] && [ "$(header "$1")" = "$2" ]; } # FILE "MARK LENGTH"
# The take is a second of 16-bit mono at 11025 Hz.
length=22050
kept() { find . -maxdepth 1 -name 'zuviwin-recovered-*.wav' | sort; }
# A file's samples after its header of $2 bytes (46 for the fixture's and a saved
# file, 48 for a kept one).
samples() { tail -c +"$(($2 + 1))" "$1"; }

start() { # ARGS...: the program, its main window in $main
  "$app" "$@" >>"$out/app.log" 2>&1 & app_pid=$!
  main=$(window_titled '^zuviwin$') || fail "no window titled zuviwin"
}
killed() { kill -KILL "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=; }
ended() { # waits for the program to end with status 0
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "the program did not end"
  local status=0; wait "$app_pid" || status=$?; app_pid=
  [ $status = 0 ] || fail "exit status $status"
}
# Opened at start, reversed: slot 1 holds the take, slot 0 the unsaved reverse.
reverse_take() {
  cp "$out/take.wav" mine.wav
  start "$PWD/mine.wav"
  soon says zuvis.tmp "2 $length" || fail "the take did not open"
  keys "$main" alt+o r
  soon says zuvif.tmp "1 $length" || fail "Reverse did not reach zuvif.tmp's header"
}
exit_without_saving() {
  keys "$main" ctrl+q
  prompt=$(window_titled '^\?_\?$') || fail "Exit did not ask to save"
  keys "$prompt" n
  ended
}

# Killed after an unsaved Reverse.
reverse_take; shot reversed
killed
"$app" >>"$out/app.log" 2>&1 & app_pid=$!
box=$(window_titled '^\^_\^$') || fail "the next start showed no box titled ^_^"
shot kept-box
xdotool search --onlyvisible --name '^zuviwin$' >/dev/null 2>&1 &&
  fail "the main window came up before the box was answered"
[ "$(kept | wc -l)" = 1 ] || fail "expected one kept file, found: $(kept)"
first=$(kept)
cmp <(samples "$first" 48) <(samples "$out/reversed.wav" 46) ||
  fail "$first is not the reversed sound"
[ "$(header "$first")" = "$((40 + length)) $length" ] || fail "$first's header is not a clean one"
keys "$box" Return
main=$(window_titled '^zuviwin$') || fail "no main window after the box"
[ "$(header zuvif.tmp)" = "1 0" ] || fail "the new run's zuvif.tmp is not empty"
keys "$main" ctrl+q
ended

# After that clean end: nothing kept, nothing said. A box would come before
# the main window, which holds the program until it is answered.
start
shot clean-start
xdotool search --onlyvisible --name '^\^_\^$' >/dev/null 2>&1 && fail "a box after a clean end"
[ "$(kept)" = "$first" ] || fail "something was kept after a clean end: $(kept)"
keys "$main" ctrl+q
ended

# Reversed and saved, then killed: the sound is in the user's file.
reverse_take
keys "$main" ctrl+s
soon says zuvif.tmp "2 $length" || fail "Save did not reach zuvif.tmp's header"
soon cmp <(samples mine.wav 46) <(samples "$out/reversed.wav" 46) || fail "Save did not write mine.wav"
killed
start
xdotool search --onlyvisible --name '^\^_\^$' >/dev/null 2>&1 && fail "a box after a saved sound"
[ "$(kept)" = "$first" ] || fail "something was kept of a saved sound: $(kept)"
keys "$main" ctrl+q
ended

# The names a kept sound would take are there: it takes the next free one.
reverse_take
killed
stamp=$(date -r zuvif.tmp +%Y-%m-%d-%H%M)
for name in "zuviwin-recovered-$stamp.wav" "zuviwin-recovered-$stamp-2.wav"; do
  [ -e "$name" ] || printf 'not a sound\n' >"$name"
done
cp "zuviwin-recovered-$stamp.wav" "$out/taken-1"; cp "zuviwin-recovered-$stamp-2.wav" "$out/taken-2"
before=$(kept)
"$app" >>"$out/app.log" 2>&1 & app_pid=$!
box=$(window_titled '^\^_\^$') || fail "no box for the second kept sound"
keys "$box" Return
main=$(window_titled '^zuviwin$') || fail "no main window after the box"
new=$(comm -13 <(echo "$before") <(kept))
[ "$(echo "$new" | wc -l)" = 1 ] && [ -n "$new" ] || fail "expected one new kept file, found: $new"
[ "$new" = "./zuviwin-recovered-$stamp-3.wav" ] || fail "kept as $new, not the first free name"
cmp "zuviwin-recovered-$stamp.wav" "$out/taken-1" || fail "a taken name was written over"
cmp "zuviwin-recovered-$stamp-2.wav" "$out/taken-2" || fail "a taken name was written over"
cmp <(samples "$new" 48) <(samples "$out/reversed.wav" 46) || fail "$new is not the reversed sound"
keys "$main" ctrl+q
ended

# A second copy beside a running one is refused and touches nothing.
reverse_take
cp zuvif.tmp "$out/slot0"; cp zuvis.tmp "$out/slot1"
before=$(kept)
"$app" >>"$out/second.log" 2>&1 & second=$!
refusal=$(window_titled '^\.\.\.$') || fail "the second copy showed no box titled ..."
shot second-copy
keys "$refusal" Return
for _ in $(seq 100); do kill -0 "$second" 2>/dev/null || break; sleep 0.1; done
status=0; wait "$second" || status=$?
[ $status = 0 ] || fail "the second copy ended with status $status"
cmp zuvif.tmp "$out/slot0" || fail "the second copy changed zuvif.tmp"
cmp zuvis.tmp "$out/slot1" || fail "the second copy changed zuvis.tmp"
[ "$(kept)" = "$before" ] || fail "the second copy kept something"
exit_without_saving
echo "PASS: screenshots in $out"
