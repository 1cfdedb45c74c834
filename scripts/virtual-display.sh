# shellcheck shell=sh
# Sourced: starts a private Xvfb on a free display number and exports DISPLAY
# and XVFB_PID. The caller stops it (kill -TERM "$XVFB_PID"). There is no
# window manager: windows have no decorations, and keys reach a window only
# after `xdotool windowfocus`.
_xv_n=${XVFB_FIRST:-90}
while [ -e "/tmp/.X11-unix/X$_xv_n" ] || [ -e "/tmp/.X$_xv_n-lock" ]; do _xv_n=$((_xv_n + 1)); done
Xvfb ":$_xv_n" -screen 0 "${XVFB_SCREEN:-1280x800x24}" -nolisten tcp >"${XVFB_LOG:-/dev/null}" 2>&1 &
XVFB_PID=$!
_xv_i=0
until [ -e "/tmp/.X11-unix/X$_xv_n" ]; do
  _xv_i=$((_xv_i + 1))
  if [ "$_xv_i" -gt 100 ] || ! kill -0 "$XVFB_PID" 2>/dev/null; then
    echo "virtual-display.sh: Xvfb :$_xv_n did not start" >&2
    kill -TERM "$XVFB_PID" 2>/dev/null || true
    unset XVFB_PID
    # shellcheck disable=SC2317 # exit only when run rather than sourced
    return 1 2>/dev/null || exit 1
  fi
  sleep 0.05
done
DISPLAY=":$_xv_n"
export DISPLAY XVFB_PID
unset _xv_n _xv_i
