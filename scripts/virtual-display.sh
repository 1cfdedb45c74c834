# shellcheck shell=sh
# Sourced: starts a private Xvfb on a free display number and exports DISPLAY
# and XVFB_PID. The caller stops it (kill -TERM "$XVFB_PID"). There is no
# window manager: windows have no decorations, and keys reach a window only
# after `xdotool windowfocus`.
#
# Several of these may start at once (tests run side by side): a number is
# ours only once Xvfb holds its lock with our PID in it. Another Xvfb that
# took the same number first makes ours fail at once; then the next number
# is tried. The server never resets: by default an X server starts over
# when its last client leaves, and drops a client that connects meanwhile
# ("could not connect to display"), which tests that start one program after
# another meet.
_xv_n=${XVFB_FIRST:-90}
_xv_tries=0
DISPLAY=
while [ -z "$DISPLAY" ]; do
  while [ -e "/tmp/.X11-unix/X$_xv_n" ] || [ -e "/tmp/.X$_xv_n-lock" ]; do _xv_n=$((_xv_n + 1)); done
  Xvfb ":$_xv_n" -screen 0 "${XVFB_SCREEN:-1280x800x24}" -nolisten tcp -noreset >"${XVFB_LOG:-/dev/null}" 2>&1 &
  XVFB_PID=$!
  _xv_i=0
  while [ "$_xv_i" -le 200 ] && kill -0 "$XVFB_PID" 2>/dev/null; do
    if [ -e "/tmp/.X11-unix/X$_xv_n" ] &&
       [ "$(tr -d ' ' <"/tmp/.X$_xv_n-lock" 2>/dev/null)" = "$XVFB_PID" ]; then
      DISPLAY=":$_xv_n"
      break
    fi
    _xv_i=$((_xv_i + 1))
    sleep 0.05
  done
  if [ -z "$DISPLAY" ]; then
    kill -TERM "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    _xv_n=$((_xv_n + 1))
    _xv_tries=$((_xv_tries + 1))
    if [ "$_xv_tries" -gt 20 ]; then
      echo "virtual-display.sh: no Xvfb would start" >&2
      [ -n "${XVFB_LOG:-}" ] && cat "$XVFB_LOG" >&2
      unset XVFB_PID
      # shellcheck disable=SC2317 # exit only when run rather than sourced
      return 1 2>/dev/null || exit 1
    fi
  fi
done
export DISPLAY XVFB_PID
unset _xv_n _xv_i _xv_tries
