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

# Starts an Xvfb of the test's own (scripts/virtual-display.sh) and exports
# DISPLAY and XVFB_PID (the caller stops it); the numbers start far from the
# usual.
start_own_display() { # LOG
  # shellcheck disable=SC2034 # read by virtual-display.sh
  local scripts XVFB_FIRST=$((200 + RANDOM % 600)) XVFB_LOG=$1
  scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)
  # shellcheck source=../../scripts/virtual-display.sh
  . "$scripts/virtual-display.sh"
}
