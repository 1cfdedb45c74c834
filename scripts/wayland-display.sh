# shellcheck shell=bash
# Sourced: starts a private Wayland compositor for the tests that run the
# program under Qt's Wayland platform, and exports what they need:
#   ZUVI_WAYLAND_DISPLAY  the compositor's socket name (a test sets
#                         WAYLAND_DISPLAY to it, with XDG_RUNTIME_DIR as here)
#   ZUVI_WAYLAND_INPUT    the X display that shows the compositor's output:
#                         keys and clicks sent there with xdotool reach the
#                         Wayland windows
#   WESTON_PID, WESTON_XVFB_PID  for the caller to stop (kill -TERM)
# weston runs its X11 backend inside an Xvfb of its own, with --debug so
# that weston-screenshooter can take pictures, and never locks the screen.
# Needs XDG_RUNTIME_DIR set to a private folder.
# The compositor's own Xvfb, started as the virtual display is, without
# touching the caller's DISPLAY and XVFB_PID.
_wl_display=${DISPLAY:-} _wl_xvfb=${XVFB_PID:-}
# shellcheck source=virtual-display.sh
XVFB_FIRST=${WESTON_XVFB_FIRST:-150} XVFB_LOG=/dev/null . "$(dirname "${BASH_SOURCE[0]:-$0}")/virtual-display.sh" ||
  { DISPLAY=$_wl_display XVFB_PID=$_wl_xvfb; return 1 2>/dev/null || exit 1; }
ZUVI_WAYLAND_INPUT=$DISPLAY WESTON_XVFB_PID=$XVFB_PID
DISPLAY=$_wl_display XVFB_PID=$_wl_xvfb
[ -n "$DISPLAY" ] || unset DISPLAY
[ -n "$XVFB_PID" ] || unset XVFB_PID
ZUVI_WAYLAND_DISPLAY="zuvi-wayland-$$"
DISPLAY=$ZUVI_WAYLAND_INPUT weston --backend=x11-backend.so --use-pixman --debug --idle-time=0 \
  --width=1280 --height=800 --socket="$ZUVI_WAYLAND_DISPLAY" >"${WESTON_LOG:-/dev/null}" 2>&1 &
WESTON_PID=$!
_wl_i=0
until [ -e "$XDG_RUNTIME_DIR/$ZUVI_WAYLAND_DISPLAY" ]; do
  _wl_i=$((_wl_i + 1))
  if [ "$_wl_i" -gt 200 ] || ! kill -0 "$WESTON_PID" 2>/dev/null; then
    echo "wayland-display.sh: weston did not start" >&2
    kill -TERM "$WESTON_PID" "$WESTON_XVFB_PID" 2>/dev/null || true
    unset WESTON_PID WESTON_XVFB_PID ZUVI_WAYLAND_DISPLAY ZUVI_WAYLAND_INPUT
    return 1 2>/dev/null || exit 1
  fi
  sleep 0.05
done
export ZUVI_WAYLAND_DISPLAY ZUVI_WAYLAND_INPUT WESTON_PID WESTON_XVFB_PID
unset _wl_i _wl_display _wl_xvfb
