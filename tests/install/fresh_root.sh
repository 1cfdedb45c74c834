#!/usr/bin/env bash
# fresh_root.sh DEB_FOLDER HOST_BATCH: installs the package with
# `apt-get install ./zuviwin_*.deb` into a fresh, throwaway Debian root that
# has nothing but apt, so every dependency must come from the package's own
# Depends; then both programs must find all their libraries there, and
# zuvi-batch installed there must turn a sound into exactly the file the
# build's own zuvi-batch makes of it, and zuviwin installed there must come
# up on a display: with no sound server in the root, as its first box.
set -uo pipefail
folder=$1 host_batch=$2
. "$(dirname "$0")/checks.sh"

if ! command -v mmdebstrap >/dev/null || [ "$(id -u)" -ne 0 ]; then
  echo "a throwaway root needs mmdebstrap and root"
  exit 77
fi
deb=$(ls "$folder"/zuviwin_*.deb | head -1)
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$suite" ] || { echo "no Debian suite named in /etc/os-release"; exit 77; }

work=$(mktemp -d /tmp/zuvi-root.XXXXXX)
XVFB_PID=''
trap 'kill "$XVFB_PID" 2>/dev/null; rm -rf "$work"' EXIT
start_own_display "$work/xvfb.log" || exit 1
sox -D -n -r 11025 -c 1 -b 8 "$work/tone.wav" synth 0.3 sine 440 ||
  { fail "sox could not make the test sound"; finish; }
"$host_batch" "$work/tone.wav" "$work/expected.wav" reverse echo fade ||
  { fail "the build's zuvi-batch failed"; finish; }

# The checks run inside the root while mmdebstrap has it set up; the root is
# thrown away afterwards (target /dev/null).
cat >"$work/inside.sh" <<'EOF_INSIDE'
set -e
for program in zuviwin zuvi-batch; do
  command -v $program
  if ldd /usr/bin/$program | grep 'not found'; then
    echo "FAIL: $program misses libraries in the fresh root"; exit 1
  fi
done
dpkg-query -W -f='${Status}\n' zuviwin | grep -qx 'install ok installed'
test -f /usr/share/applications/*.desktop
cd /tmp && zuvi-batch tone.wav made.wav reverse echo fade
EOF_INSIDE

# On the host, while the root is set up: the root's zuviwin on this test's
# display. The client reaches the server through its abstract socket, which
# a chroot shares with the host; nothing of the host's /tmp is bound into a
# root that mmdebstrap deletes afterwards.
cat >"$work/on_display.sh" <<'EOF_DISPLAY'
set -u
root=$1
chroot "$root" env -i PATH=/usr/bin:/bin HOME=/tmp DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
  XDG_RUNTIME_DIR=/tmp sh -c 'cd /tmp && exec zuviwin' >"$WORK/gui.log" 2>&1 &
app=$!
box=''
for _ in $(seq 200); do
  box=$(xdotool search --onlyvisible --name '^ERROR$' 2>/dev/null | head -1)
  [ -n "$box" ] && break
  kill -0 "$app" 2>/dev/null || break
  sleep 0.05
done
result=0
if [ -n "$box" ]; then
  xdotool windowfocus --sync "$box" key Return
  wait "$app" || { echo "FAIL: zuviwin in the fresh root ended with $?"; result=1; }
else
  echo "FAIL: zuviwin in the fresh root showed no window"; cat "$WORK/gui.log"; result=1
  kill "$app" 2>/dev/null
fi
exit $result
EOF_DISPLAY

WORK=$work mmdebstrap --variant=apt --mode=root "$suite" /dev/null \
  --customize-hook="copy-in $deb $work/tone.wav $work/inside.sh /tmp" \
  --customize-hook="chroot \"\$1\" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends /tmp/$(basename "$deb")" \
  --customize-hook='chroot "$1" sh -x /tmp/inside.sh' \
  --customize-hook="copy-out /tmp/made.wav $work" \
  --customize-hook="WORK=$work DISPLAY=$DISPLAY bash $work/on_display.sh \"\$1\"" \
  >"$work/mmdebstrap.log" 2>&1 || { cat "$work/mmdebstrap.log"; fail "the package did not install and run in a fresh root"; finish; }
grep -A40 'apt-get install' "$work/mmdebstrap.log" | grep -E 'newly installed|^  ' | head -20
cmp "$work/expected.wav" "$work/made.wav" || fail "zuvi-batch in the fresh root made a different file"

finish
