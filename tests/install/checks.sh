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
