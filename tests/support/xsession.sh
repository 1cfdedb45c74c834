# shellcheck shell=bash
# xsession.sh: sourced by the tests that drive the real program on a real X
# display with xdotool, and screenshot it with ImageMagick's import.
#
# Gives: fail MESSAGE (says it, lists the visible windows, screenshots the
# display to $out/failure.png, exits 1); shot NAME (the next numbered
# screenshot, $out/NN-NAME.png, with NN in $step); window_titled REGEX,
# new_window KNOWN-ID..., gone ID (wait up to ten seconds for a window, print
# its id or fail with status 1); keys WINDOW KEY... (focus, then type);
# settle (lets the display catch up); and cleanup, run on EXIT, which ends
# the program if $app_pid still names it (stop_app). A caller with more to
# undo redefines cleanup, calling stop_app where the program is to end.
#
# The caller sets $out, an existing folder for the screenshots, before any
# of these run, and $app_pid when it starts the program (empty once it has
# waited for it).

app_pid=
stop_app() { if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi; }
cleanup() { stop_app; }
trap cleanup EXIT

# shellcheck disable=SC2154 # $out is the caller's
fail() {
  echo "FAIL: $*" >&2
  xdotool search --onlyvisible --name . getwindowname %@ >&2 2>/dev/null || true
  import -window root "$out/failure.png" 2>/dev/null || true
  exit 1
}
step=0
shot() { step=$((step + 1)); import -window root "$out/$(printf %02d "$step")-$1.png"; }

# The visible window titled exactly $1 (a regular expression), waited for.
window_titled() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
# A visible window that is none of the ones named in $@, waited for.
new_window() {
  local id known k
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --name . 2>/dev/null || true); do
      known=0
      for k in "$@"; do [ "$id" = "$k" ] && known=1; done
      [ $known = 0 ] && { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
gone() { # waits until window $1 is no longer visible
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.1
  done
  return 1
}
keys() { xdotool windowfocus --sync "$1"; shift; xdotool key --delay 60 "$@"; }
settle() { sleep 0.4; }
soon() { # runs the command until it succeeds (up to 10 s); the last try speaks
  for _ in $(seq 100); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  "$@"
}
