# shellcheck shell=sh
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
_wl_n=${WESTON_XVFB_FIRST:-150}
while [ -e "/tmp/.X11-unix/X$_wl_n" ] || [ -e "/tmp/.X$_wl_n-lock" ]; do _wl_n=$((_wl_n + 1)); done
Xvfb ":$_wl_n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
WESTON_XVFB_PID=$!
_wl_i=0
until [ -e "/tmp/.X11-unix/X$_wl_n" ]; do
  _wl_i=$((_wl_i + 1))
  if [ "$_wl_i" -gt 100 ] || ! kill -0 "$WESTON_XVFB_PID" 2>/dev/null; then
    echo "wayland-display.sh: Xvfb :$_wl_n did not start" >&2
    kill -TERM "$WESTON_XVFB_PID" 2>/dev/null || true
    unset WESTON_XVFB_PID
    return 1 2>/dev/null || exit 1
  fi
  sleep 0.05
done
ZUVI_WAYLAND_INPUT=":$_wl_n"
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
unset _wl_n _wl_i
