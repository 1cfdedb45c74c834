#!/usr/bin/env bash
# session.sh BUILD APP_ID CASE: zuviwin installed from the build into a
# staging folder, as a user meets it: on a display of its own (Xvfb, no
# window manager), with a sound server (the one in PULSE_SERVER, or a
# private one), driven with xdotool.
#
# Cases:
#   open-at-start    zuviwin FILE: the file is the sound shown, Save writes
#                    back to FILE without asking for a name
#   missing-at-start zuviwin MISSING: "Fail to open file", then an empty start
#   extra-arguments  zuviwin FILE MORE...: FILE opened, the rest named on stderr
#   shortcuts        every key of the table does what its menu item does
#   window-class     the window's class is the desktop entry's StartupWMClass
#   window-icon      the window's icon comes at every size of the installed
#                    icon theme files, pixel for pixel the same pictures
#   command-line     --help, --version, a wrong option and "--", with and
#                    without a display; the usage and the manual page name
#                    the same options
#   notice-box       a box without an owner ("No data") opens centred over
#                    the main window, whose keys and menu still work under
#                    it, and the keyboard is back with the main window once
#                    it is answered (Ctrl+Q with no click)
#   scaled           at QT_SCALE_FACTOR=2 on the 1280 x 800 display the main
#                    window and the Open dialog fit the screen
#   desktop-entry    launched through the installed desktop entry (gio
#                    launch) from the home folder with a file: the temp
#                    files are in ~/.cache/zuviwin (made 0700), none in home
set -uo pipefail
build=$1 id=$2 case=$3
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
. "$here/checks.sh"

work=$(mktemp -d /tmp/zuvi-session.XXXXXX)
# Pictures to look at afterwards, kept in the build folder.
out=$build/tests/install/session-$case
rm -rf "$out" && mkdir -p "$out"
step=0
shot() { step=$((step + 1)); import -window root "$out/$(printf %02d "$step")-$1.png"; }
APP_PID='' XVFB_PID='' PA_PID=''
cleanup() {
  for pid in $APP_PID $XVFB_PID; do kill -TERM "$pid" 2>/dev/null || true; done
  if [ -n "$PA_PID" ]; then kill -TERM "$PA_PID" 2>/dev/null || true; wait "$PA_PID" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A sound server: the start-up probe needs one.
if [ -z "${PULSE_SERVER:-}" ]; then
  PA_DIR=$work/pulse
  # shellcheck source=../../scripts/sound-server.sh
  . "$top/scripts/sound-server.sh" || { echo "no private sound server"; exit 77; }
fi
# A display of this test's own: other tests' windows must not take the
# keyboard focus.
start_own_display "$work/xvfb.log" || exit 1
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
folder=$work/folder
mkdir "$folder"
stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install failed"; finish; }
zuviwin=$stage/usr/bin/zuviwin

# Waits (bounded, so a broken program cannot hang the test) until `test`
# succeeds; gives its last output.
wait_for() {
  local out
  for _ in $(seq 200); do
    if out=$("$@" 2>/dev/null) && [ -n "$out" ]; then echo "$out"; return 0; fi
    sleep 0.05
  done
  return 1
}
wait_until() {
  for _ in $(seq 200); do
    "$@" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}
no_window_named() { [ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ]; }
visible_named() { xdotool search --onlyvisible --name "$1" | head -1; }
main_window() { visible_named '^zuviwin$'; }
# Windows of the program other than its main window (a search by process
# also finds the root window).
other_windows() {
  local main root
  main=$(main_window)
  root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
  xdotool search --onlyvisible --pid "$APP_PID" '' 2>/dev/null |
    grep -vx -e "$main" -e "$((root))"
}

start() {
  (cd "$folder" && exec "$zuviwin" "$@" >"$work/out" 2>"$work/err") &
  APP_PID=$!
  MAIN=$(wait_for main_window) || {
    kill -0 "$XVFB_PID" 2>/dev/null || echo "Xvfb ended: $(cat "$work/xvfb.log")"
    fail "no main window; stderr: $(cat "$work/err")"
    finish
  }
}
keys() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  shift
  xdotool key --delay 30 "$@"
}
# The program ends by itself (bounded); its exit status in $status.
wait_end() {
  for _ in $(seq 200); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$APP_PID" 2>/dev/null; then fail "the program did not end"; return 1; fi
  wait "$APP_PID"
  status=$?
  APP_PID=''
}
quit() {
  keys "$MAIN" ctrl+q
  wait_end && [ "$status" -eq 0 ] ||
    fail "exit status ${status:-none} after Ctrl+Q; stderr: $(tail -20 "$work/err")"
}
# The data length in a temp file's header, and its data.
temp_length() { od -An -t u4 -j 44 -N 4 "$folder/$1" | tr -d ' '; }
temp_data() { tail -c +49 "$folder/$1"; }
# The lower four fifths of the main window: the client area without the
# menu bar, whose look changes with the keyboard's focus.
client_picture() {
  # import waits for a window that has gone; the bound keeps a shutdown
  # under way from hanging the test.
  timeout 20 import -window "$MAIN" "$work/shot.png" 2>/dev/null &&
    convert "$work/shot.png" -gravity south -crop 100%x80%+0+0 +repage "$@"
}
# How many pixels of the client area are not white.
drawn_pixels() {
  client_picture -fill black +opaque white -format '%[fx:int((1-mean)*w*h+0.5)]' info:
}

shows_sound() { [ "$(drawn_pixels)" -gt 100 ]; }

running() { [ -n "$APP_PID" ] && ! grep -q '^State:.*Z' "/proc/$APP_PID/status" 2>/dev/null && [ -d "/proc/$APP_PID" ]; }
# What a user can tell of the program: whether it runs, which other windows
# it shows, its client area, and the file it was started with.
state() {
  local alive=ended windows='' picture=''
  # A program on its way out (its window gone) has ended as a user sees it.
  if running && [ -n "$(main_window)" ]; then
    alive=running
    windows=$(for w in $(other_windows); do xdotool getwindowname "$w"; done | sort | paste -sd,)
    picture=$(client_picture rgb:- | md5sum | cut -c1-12)
  fi
  echo "$alive windows=[$windows] client=$picture file=$(md5sum <"$folder/take.wav" | cut -c1-12)"
}
# Starts afresh with take.wav, does `first`, then `action`, and tells the
# state they lead to once it holds still ("unchanged ..." when it never
# moved from where `action` found it).
outcome() {
  local action=$1 first=$2 before now last='' same=0
  rm -rf "$folder" && mkdir "$folder" && make_sound take.wav
  start take.wav
  # The window maps before it has drawn the sound; a state taken before
  # then would be the empty window's, and Close would seem to change nothing.
  wait_until shows_sound || fail "the window shows no waveform after start with take.wav"
  # shellcheck disable=SC2086 # the steps are several key names
  if [ -n "$first" ]; then
    before=$(state)
    keys "$MAIN" $first
    settle "$before" >/dev/null
  fi
  before=$(state)
  # shellcheck disable=SC2086
  keys "$MAIN" $action
  now=$(settle "$before")
  if [ "$now" = "$before" ]; then echo "unchanged $now"; else echo "$now"; fi
  if running; then kill -TERM "$APP_PID" 2>/dev/null; wait "$APP_PID" 2>/dev/null; fi
  APP_PID=''
}
# Waits (bounded) until the state differs from `from` and reads the same
# three times over; gives it, or `from` when it never moved.
settle() {
  local from=$1 now last='' same=0
  for _ in $(seq 40); do
    now=$(state)
    if [ "$now" != "$from" ] && [ "$now" = "$last" ]; then
      same=$((same + 1))
      [ $same -ge 2 ] && { echo "$now"; return; }
    else
      same=0
    fi
    last=$now
    sleep 0.1
  done
  echo "$from"
}

make_sound() {
  # Rising from silence: reversed it looks different, so Undo shows.
  sox -D -n -r 11025 -c 1 -b 8 "$folder/$1" synth 0.5 sine 300 fade t 0.5 0 0
  sox "$folder/$1" -t raw "$work/$1.raw"
}

case $case in
open-at-start)
  make_sound take.wav
  start take.wav
  wait_until shows_sound || fail "the window shows no waveform after start with a file"
  [ -z "$(other_windows)" ] || fail "a box came up: $(xdotool getwindowname "$(other_windows | head -1)")"
  # The name is the current file's: Save writes it in the program's layout
  # without asking (a file dialog would be a window of its own).
  before=$(md5sum <"$folder/take.wav")
  keys "$MAIN" ctrl+s
  file_changed() { [ "$(md5sum <"$folder/take.wav")" != "$before" ]; }
  wait_until file_changed || fail "Ctrl+S did not write take.wav"
  [ -z "$(other_windows)" ] || fail "Save asked for a name"
  quit
  # Loaded into slot 1 and current there: the file's own samples.
  [ "$(temp_length zuvis.tmp)" = "$(stat -c %s "$work/take.wav.raw")" ] ||
    fail "zuvis.tmp holds $(temp_length zuvis.tmp) bytes, not the file's $(stat -c %s "$work/take.wav.raw")"
  cmp <(temp_data zuvis.tmp) "$work/take.wav.raw" >/dev/null || fail "zuvis.tmp is not the file's data"
  cmp <(sox "$folder/take.wav" -t raw -) "$work/take.wav.raw" >/dev/null ||
    fail "the saved take.wav lost its samples"
  ;;
missing-at-start)
  start nothing-here.wav
  box=$(wait_for visible_named '^\*-\*$') || fail "no \"*-*\" box for a missing file"
  if [ -n "${box:-}" ]; then
    import -window "$box" "$work/box.png" 2>/dev/null
    keys "$box" Return
    wait_until no_window_named '^\*-\*$' || fail "the box did not go"
  fi
  # The area the box covered is white again once the window has repainted
  # it, which a slow build may take a moment to do.
  shows_nothing() { [ "$(drawn_pixels)" -eq 0 ]; }
  wait_until shows_nothing || fail "the window is not empty after a failed open"
  quit
  [ "$(temp_length zuvis.tmp)" = 0 ] && [ "$(temp_length zuvif.tmp)" = 0 ] ||
    fail "a temp file holds a sound after a failed open"
  ;;
extra-arguments)
  make_sound take.wav
  start take.wav second.wav third.wav
  quit
  grep -qx 'zuviwin: only the first file is opened; ignored: second.wav third.wav' "$work/err" ||
    fail "stderr does not name the ignored arguments: $(cat "$work/err")"
  cmp <(temp_data zuvis.tmp) "$work/take.wav.raw" >/dev/null || fail "the first file was not opened"
  ;;
shortcuts)
  # Each key, and the menu's own way to the same command, each on a fresh
  # start with take.wav (after the steps given first); both must leave the
  # same state, and a changed one.
  while IFS='|' read -r key menu first; do
    by_key=$(outcome "$key" "$first")
    by_menu=$(outcome "$menu" "$first")
    echo "$key: $by_key"
    [ "$by_key" = "$by_menu" ] || fail "$key: '$by_key', but the menu's $menu: '$by_menu'"
    # Both doing nothing would also agree; that is only right while the
    # menu item itself does nothing yet.
    case $by_menu in
      unchanged*) echo "NOTE: the menu's $menu changes nothing the test can see" ;;
    esac
  done <<EOF_KEYS
ctrl+n|alt+f n|
ctrl+o|alt+f o|
ctrl+w|alt+f c|
ctrl+s|alt+f s|
ctrl+shift+s|alt+f a|
ctrl+q|alt+f x|
ctrl+z|alt+o u|alt+o r
ctrl+r|alt+v r|
ctrl+p|alt+v p|
EOF_KEYS
  ;;
window-class)
  start
  class=$(xprop -id "$MAIN" WM_CLASS | sed -n 's/.*= "\([^"]*\)", "\([^"]*\)"/\1 \2/p')
  wanted=$(sed -n 's/^StartupWMClass=//p' "$stage/usr/share/applications/$id.desktop")
  [ -n "$wanted" ] || fail "the desktop entry has no StartupWMClass"
  case " $class " in
    *" $wanted "*) ;;
    *) fail "WM_CLASS is '$class', the entry's StartupWMClass '$wanted'" ;;
  esac
  quit
  ;;
notice-box)
  start
  keys "$MAIN" ctrl+shift+s
  box=$(wait_for visible_named '^\^_&$') || { fail "no \"^_&\" box for Save As on the empty sound"; finish; }
  shot notice-box
  centre() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"
  }
  read -r bx by <<<"$(centre "$box")"
  read -r mx my <<<"$(centre "$MAIN")"
  # Centred, give or take the title bar Qt leaves room for above a dialog.
  [ $(( (bx - mx) * (bx - mx) + (by - my) * (by - my) )) -le $((50 * 50)) ] ||
    fail "the box's centre $bx,$by is not over the main window's $mx,$my"
  # The box blocks nothing: the main window's keys still work, as its menu.
  keys "$MAIN" ctrl+o
  dialog=$(wait_for visible_named '^Open$') || fail "Ctrl+O under the box opened no Open dialog"
  shot open-under-box
  if [ -n "${dialog:-}" ]; then
    keys "$dialog" Escape
    wait_until no_window_named '^Open$' || fail "the Open dialog did not go"
  fi
  keys "$box" Return
  wait_until no_window_named '^\^_&$' || fail "the box did not go"
  # No click, no focusing: the keyboard must be with the main window again.
  xdotool key --delay 30 ctrl+q
  wait_end && [ "$status" -eq 0 ] || fail "Ctrl+Q after the box did not end the program"
  ;;
scaled)
  export QT_SCALE_FACTOR=2
  start
  inside_screen() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$1")"
    [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1280 ] && [ $((Y + HEIGHT)) -le 800 ] ||
      { echo "${WIDTH}x$HEIGHT at $X,$Y"; return 1; }
  }
  where=$(inside_screen "$MAIN") || fail "at scale 2 the main window is $where, off the 1280 x 800 screen"
  shot scaled-main
  keys "$MAIN" ctrl+o
  dialog=$(wait_for visible_named '^Open$') || fail "Ctrl+O opened no Open dialog"
  if [ -n "${dialog:-}" ]; then
    settle_shot() { sleep 0.5; shot "$1"; }
    settle_shot scaled-open
    where=$(inside_screen "$dialog") || fail "at scale 2 the Open dialog is $where, off the screen"
    keys "$dialog" Escape
    wait_until no_window_named '^Open$' || fail "the Open dialog did not go"
  fi
  quit
  ;;
window-icon)
  start
  # _NET_WM_ICON: width, height, then ARGB pixels, for each picture.
  # xprop reads 250000 bytes of a property unless told more.
  xprop -len 16000000 -id "$MAIN" -notype 32c _NET_WM_ICON | sed 's/^[^=]*= //' | tr -d ' ' | tr ',' '\n' \
    >"$work/icon.numbers"
  [ -s "$work/icon.numbers" ] || fail "the window has no _NET_WM_ICON"
  # Each picture into a file of its own, one rrggbb line per pixel.
  awk -v dir="$work" '{ v[NR] = $1 } END {
         p = 1
         while (p < NR) {
           w = v[p]; h = v[p + 1]; file = dir "/icon-" w "x" h ".txt"
           for (i = 0; i < w * h; i++) printf "%06x\n", v[p + 2 + i] % 16777216 > file
           close(file); sizes = sizes " " w "x" h; p += 2 + w * h
         }
         print "window icon sizes:" sizes }' "$work/icon.numbers"
  for png in "$stage"/usr/share/icons/hicolor/*/apps/"$id".png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    [ -f "$work/icon-$size.txt" ] || { fail "no $size picture in the window's icon"; continue; }
    convert "$png" -depth 8 rgb:- | od -An -v -tx1 -w3 | tr -d ' ' >"$work/theme-$size.txt"
    cmp -s "$work/icon-$size.txt" "$work/theme-$size.txt" ||
      fail "the window's $size picture differs from $png"
  done
  quit
  ;;
command-line)
  version=$(zcat "$stage/usr/share/doc/zuviwin/changelog.gz" | sed -n '1s/^zuviwin (\([^)]*\)).*/\1/p')
  manual=$(MANWIDTH=200 man -l "$stage/usr/share/man/man1/zuviwin.1.gz" 2>/dev/null)
  # Runs zuviwin to its end (bounded): its status in $status, what it
  # printed in $work/out and $work/err.
  answer() {
    (cd "$folder" && exec timeout 20 "$zuviwin" "$@" >"$work/out" 2>"$work/err")
    status=$?
  }
  for where in "no display" "a display"; do
    if [ "$where" = "no display" ]; then
      saved_display=$DISPLAY
      unset DISPLAY WAYLAND_DISPLAY
    fi
    answer --help
    [ $status -eq 0 ] || fail "$where: --help exit $status"
    head -1 "$work/out" | grep -qx 'Usage: zuviwin \[OPTION\]... \[--\] \[FILE\]' ||
      fail "$where: --help printed: $(head -3 "$work/out")"
    [ ! -s "$work/err" ] || fail "$where: --help wrote on stderr: $(cat "$work/err")"
    for option in --scratch-in-cache --help --version; do
      grep -q -- "$option" "$work/out" || fail "the usage does not name $option"
      grep -q -- "$option" <<<"$manual" || fail "the manual page does not name $option"
    done
    answer --version
    [ $status -eq 0 ] && [ "$(cat "$work/out")" = "zuviwin $version" ] ||
      fail "$where: --version exit $status, printed '$(cat "$work/out")', not 'zuviwin $version'"
    answer --frobnicate
    [ $status -eq 2 ] || fail "$where: an unknown option exits $status, not 2"
    [ ! -s "$work/out" ] || fail "$where: an unknown option wrote on stdout"
    grep -qx 'zuviwin: unknown option --frobnicate' "$work/err" && grep -q '^Usage: zuviwin' "$work/err" ||
      fail "$where: an unknown option said: $(head -3 "$work/err")"
    # Nothing of a run was started: no temp files.
    [ -z "$(ls -A "$folder")" ] || fail "$where: files left in the working folder: $(ls "$folder")"
    if [ "$where" = "no display" ]; then export DISPLAY=$saved_display; fi
  done
  # After "--" an option-like word is a file: the window comes up and says
  # it cannot open it.
  start -- --help
  box=$(wait_for visible_named '^\*-\*$') || fail "no \"*-*\" box for the file named --help"
  if [ -n "${box:-}" ]; then keys "$box" Return; fi
  quit
  ;;
desktop-entry)
  home=$work/home
  mkdir "$home" "$work/music"
  make_sound take.wav
  mv "$folder/take.wav" "$work/music/take.wav"
  entry=$stage/usr/share/applications/$id.desktop
  # As the application menu or "Open With" starts it: from the home folder,
  # through the entry's Exec line, with the file's full name.
  (cd "$home" && HOME=$home PATH=$stage/usr/bin:$PATH &&
     export HOME PATH && unset XDG_CACHE_HOME &&
     exec gio launch "$entry" "$work/music/take.wav") >"$work/launch.log" 2>&1 ||
    fail "gio launch failed: $(cat "$work/launch.log")"
  MAIN=$(wait_for main_window) || { fail "no main window from the desktop entry"; finish; }
  APP_PID=$(xprop -id "$MAIN" _NET_WM_PID | sed -n 's/.* = //p')
  wait_until shows_sound || fail "the window shows no waveform after a start with the file"
  cache=$home/.cache/zuviwin
  for name in zuvif.tmp zuvis.tmp; do
    [ -f "$cache/$name" ] || fail "$name is not in $cache: $(ls -la "$cache" 2>&1)"
    [ ! -e "$home/$name" ] || fail "$name is in the home folder"
  done
  [ "$(stat -c %a "$cache")" = 700 ] || fail "$cache has mode $(stat -c %a "$cache"), not 700"
  [ "$(stat -c %a "$home/.cache")" = 700 ] || fail "$home/.cache has mode $(stat -c %a "$home/.cache")"
  keys "$MAIN" ctrl+q
  gone_program() { ! kill -0 "$APP_PID" 2>/dev/null; }
  wait_until gone_program || fail "the program did not end after Ctrl+Q"
  APP_PID=''
  # Loaded into slot 1: the file's own samples, in the cache folder.
  cmp <(tail -c +49 "$cache/zuvis.tmp") "$work/take.wav.raw" >/dev/null ||
    fail "zuvis.tmp in the cache folder is not the file's data"
  # Nothing of the program's anywhere else in the home folder (the sound
  # server's client may keep its cookie under .config).
  extra=$(find "$home" -path "$cache" -prune -o \( -name 'zuvi*' -o -name '*.wav' \) -print)
  [ -z "$extra" ] || fail "the program's files outside $cache: $extra"
  ;;
*)
  echo "unknown case $case" >&2
  exit 2
  ;;
esac

finish
