# shellcheck shell=bash
# Sourced by the install tests: failures are collected, so one run reports
# every check that failed, and finish ends the test with the right status.
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
finish() {
  if [ "$failures" -eq 0 ]; then
    echo "all checks passed"
    exit 0
  fi
  echo "$failures check(s) failed" >&2
  exit 1
}

# Starts an Xvfb of the test's own and exports DISPLAY and XVFB_PID (the
# caller stops it). Xvfb takes a display number with a lock of its own and
# fails at once on a number in use; the numbers start far from the usual.
start_own_display() {
  local log=$1 n display=''
  for n in $(seq $((200 + RANDOM % 600)) 900); do
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp -noreset >"$log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do
      if [ -e "/tmp/.X11-unix/X$n" ] && [ "$(tr -d ' ' <"/tmp/.X$n-lock" 2>/dev/null)" = "$XVFB_PID" ]; then
        display=:$n
        break
      fi
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.05
    done
    [ -n "$display" ] && break
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=''
  done
  if [ -z "$display" ]; then
    cat "$log" >&2
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=$display XVFB_PID
}
