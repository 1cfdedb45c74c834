#!/usr/bin/env bash
# wayland_session.sh ZUVIWIN OUTDIR
#
# The real program under Qt's Wayland platform on the private weston that
# scripts/test starts, driven with the keyboard through the X display that
# shows weston's output. WAYLAND_DEBUG=client tells what the program asks
# the compositor: every dialog and box is a toplevel whose parent is the
# main window (set_parent), titled by its caption; after the "No data" box
# is answered the keyboard comes back to the main window by itself and
# Ctrl+Q ends the program. Screenshots (weston-screenshooter) stay in OUTDIR.
#
# Needs ZUVI_WAYLAND_DISPLAY and ZUVI_WAYLAND_INPUT (scripts/wayland-display.sh)
# and PULSE_SERVER; skips with status 77 without them.
set -uo pipefail
app=$1 out=$2
if [ -z "${ZUVI_WAYLAND_DISPLAY:-}" ] || [ -z "${PULSE_SERVER:-}" ]; then
  echo "SKIP: needs ZUVI_WAYLAND_DISPLAY and PULSE_SERVER (scripts/test starts both)"
  exit 77
fi
for tool in xdotool weston-screenshooter; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
rm -rf "$out"; mkdir -p "$out/work"
cd "$out/work" || exit 1
log=$out/wayland.log
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
step=0
shot() {
  step=$((step + 1))
  local before after
  before=$(ls wayland-screenshot-*.png 2>/dev/null)
  WAYLAND_DISPLAY=$ZUVI_WAYLAND_DISPLAY weston-screenshooter >/dev/null 2>&1
  after=$(ls -t wayland-screenshot-*.png 2>/dev/null | head -1)
  [ -n "$after" ] && [ "$after" != "$before" ] && mv "$after" "$out/$(printf %02d $step)-$1.png"
}
# Waits (bounded) for a command to succeed.
wait_until() {
  for _ in $(seq 200); do "$@" 2>/dev/null && return 0; sleep 0.05; done
  return 1
}

app_pid=
cleanup() { [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null; true; }
trap cleanup EXIT
WAYLAND_DISPLAY=$ZUVI_WAYLAND_DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client \
  "$app" >"$out/app.out" 2>"$log" &
app_pid=$!

export DISPLAY=$ZUVI_WAYLAND_INPUT
# (xdotool's search does not see weston's window; xwininfo lists it.)
weston_window=$(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "Weston Compositor.*/\1/p' | head -1)
[ -n "$weston_window" ] || { echo "FAIL: no weston window on $DISPLAY"; exit 1; }
xdotool windowfocus --sync "$weston_window"

# Which surface has the keyboard, and the toplevels the program made, from
# the protocol log.
enters_of() { grep -c "wl_keyboard@[0-9]*\.enter([0-9]*, $1," "$log"; }
toplevels() { grep -o ' -> xdg_surface@[0-9]*\.get_toplevel(new id xdg_toplevel@[0-9]*)' "$log" |
                sed 's/.*xdg_toplevel@\([0-9]*\)).*/\1/'; }
title_of() { grep -o " -> xdg_toplevel@$1\.set_title(\"[^\"]*\")" "$log" | tail -1 | sed 's/.*set_title("\(.*\)")/\1/'; }
parent_of() { grep -o " -> xdg_toplevel@$1\.set_parent(xdg_toplevel@[0-9]*)" "$log" | tail -1 |
                sed 's/.*set_parent(xdg_toplevel@\([0-9]*\)).*/\1/'; }
# The toplevel titled $1 once it is made, and its parent.
toplevel_titled() {
  local t
  for t in $(toplevels); do [ "$(title_of "$t")" = "$1" ] && echo "$t"; done | tail -1
}
has_keyboard_first() { grep -q 'wl_keyboard@[0-9]*\.enter(' "$log"; }

wait_until has_keyboard_first || { echo "FAIL: the main window never got the keyboard"; exit 1; }
main_surface=$(grep -m1 -o 'wl_keyboard@[0-9]*\.enter([0-9]*, wl_surface@[0-9]*' "$log" | sed 's/.*, //')
main=$(toplevel_titled zuviwin)
[ -n "$main" ] || fail "no toplevel titled zuviwin"
shot started

# A dialog and a box: each a toplevel of the main window, with its caption.
check_child() { # TITLE
  local child
  titled() { [ -n "$(toplevel_titled "$1")" ]; }
  wait_until titled "$1" || { fail "no toplevel titled '$1'"; return 1; }
  child=$(toplevel_titled "$1")
  [ "$(parent_of "$child")" = "$main" ] || fail "'$1' is not set_parent on the main window"
}
back_to_main() { # waits until the main window has the keyboard for the Nth time
  local n=$1
  more() { [ "$(enters_of "$main_surface")" -ge "$n" ]; }
  wait_until more
}

xdotool key --delay 40 ctrl+p
check_child Play && { sleep 0.3; shot play-dialog; }
xdotool key --delay 40 Escape
back_to_main 2 || fail "the keyboard did not come back after the Play dialog"

xdotool key --delay 40 ctrl+shift+s
check_child '^_&' && { sleep 0.3; shot no-data-box; }
xdotool key --delay 40 Return
back_to_main 3 || fail "the keyboard did not come back to the main window after the box"
xdotool key --delay 40 ctrl+q
ended() { ! kill -0 "$app_pid" 2>/dev/null; }
if wait_until ended; then
  wait "$app_pid"; status=$?; app_pid=
  [ $status = 0 ] || fail "exit status $status"
else
  fail "Ctrl+Q after the box did not end the program"
fi
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed; screenshots in $out" >&2; exit 1; }
echo "PASS: screenshots in $out"
