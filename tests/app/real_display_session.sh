#!/usr/bin/env bash
# real_display_session.sh ZUVIWIN FIXTURE OUTDIR
#
# The real program on a real X display, driven with the keyboard as a user
# would: Save As on the empty sound says "No data"; Alt+F O opens the Open
# dialog, a full path typed into it and Enter opens the file; Reverse, Undo twice, Save As under a new name, Fade, a
# resize, then Exit through the save prompt answered with N. The saved file
# must hold the reversed sound byte for byte; every window must be titled as
# the user expects (the main window "zuviwin", each box by its caption);
# screenshots stay in OUTDIR.
#
# Needs DISPLAY (a display without a window manager, as scripts/test starts)
# and PULSE_SERVER (the program checks the sound input at start-up); skips
# with status 77 without them.
set -euo pipefail
app=$1 fixture=$2 out=$3
support=$(dirname "$(realpath "${BASH_SOURCE[0]}")")/../support

if [ -z "${DISPLAY:-}" ] || [ -z "${PULSE_SERVER:-}" ]; then
  echo "SKIP: needs DISPLAY and PULSE_SERVER (scripts/test starts both)"
  exit 77
fi
for tool in xdotool import; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

rm -rf "$out"; mkdir -p "$out/work"
cd "$out/work"
"$fixture" sounds "$out"
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

# shellcheck source-path=SCRIPTDIR/../support source=xsession.sh
. "$support/xsession.sh"

# Whether the window shows a trace now; a slow build paints later, so the
# callers wait on it (bounded) rather than for a fixed time.
trace_shown() {
  import -window root "$out/trace-check.png" &&
    # shellcheck disable=SC2046
    "$fixture" trace "$out/trace-check.png" $(client_area "$main")
}

# The client area below the menu bar, as "X Y W H" in root coordinates.
client_area() {
  local x y w h
  eval "$(xdotool getwindowgeometry --shell "$1")"
  x=$X y=$Y w=$WIDTH h=$HEIGHT
  echo "$x $((y + 40)) $w $((h - 40))"
}

"$app" >"$out/app.log" 2>&1 & app_pid=$!
main=$(window_titled '^zuviwin$') || fail "no window titled zuviwin"
[ "$(xdotool getwindowname "$main")" = zuviwin ] || fail "the title is not exactly zuviwin"
settle; shot started

# Save As with nothing to save: a notice box of its own, titled by its caption.
keys "$main" alt+f a
notice=$(window_titled '^\^_&$') || fail "Save As on the empty sound showed no box titled ^_&"
shot no-data
keys "$notice" Return
gone "$notice" || fail "Enter did not close the No data box"

# Open: Alt+F, O, the full path, Enter.
keys "$main" alt+f o
dialog=$(new_window "$main") || fail "Alt+F O opened no dialog"
shot open-dialog
xdotool windowfocus --sync "$dialog"
xdotool key --delay 30 ctrl+a
xdotool type --delay 20 "$out/take.wav"
xdotool key Return
gone "$dialog" || fail "the Open dialog stayed up"
soon trace_shown || fail "no trace after Open"
shot opened

# Operation menu by its mnemonics: Alt+O, then R for Reverse; U for Undo.
keys "$main" alt+o r; settle; shot reversed
keys "$main" alt+o u; settle; shot undone
keys "$main" alt+o u; settle; shot redone

# Save As a new name.
keys "$main" alt+f a
dialog=$(new_window "$main") || fail "Alt+F A opened no dialog"
xdotool windowfocus --sync "$dialog"
xdotool key --delay 30 ctrl+a
xdotool type --delay 20 "$out/saved.wav"
xdotool key Return
gone "$dialog" || fail "the Save As dialog stayed up"
soon cmp "$out/saved.wav" "$out/reversed.wav" || fail "the saved file is not the reversed sound"

# Another change, so that Exit asks.
keys "$main" alt+o f; settle
xdotool windowsize --sync "$main" 900 500
soon trace_shown || fail "no trace after the resize"
shot resized

keys "$main" alt+f x
prompt=$(window_titled '^\?_\?$') || fail "Exit did not ask \"File changed, Save it?\" in a box titled ?_?"
shot save-prompt
keys "$prompt" n
for i in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end after N"
status=0; wait "$app_pid" || status=$?
app_pid=
[ $status = 0 ] || fail "exit status $status"
cmp "$out/saved.wav" "$out/reversed.wav" || fail "No at the prompt changed the saved file"
# Both slots hold a second of 16-bit mono at 11025 Hz (the take, its reverse,
# the fade), and their headers say so.
for tmp in zuvif.tmp zuvis.tmp; do
  [ -s "$tmp" ] || fail "$tmp is missing"
  field() { od -An -tu"$2" -j"$1" -N"$2" "$tmp" | tr -d ' '; } # OFFSET SIZE
  header="$(field 22 2) $(field 24 4) $(field 34 2) $(field 44 4)"
  [ "$header" = "1 11025 16 22050" ] || fail "$tmp's header says $header (channels rate bits length)"
done
echo "PASS: screenshots in $out"
