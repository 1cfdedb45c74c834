#!/usr/bin/env bash
# tree.sh BUILD APP_ID ICON_SIZES: installs the build into a staging folder
# with prefix /usr, as the package does, and checks what a desktop reads
# there: the desktop entry, the MIME cache made from it, the metainfo, the
# icons and the manual pages, and that all of them name the program alike.
set -uo pipefail
build=$1 id=$2 sizes=$3
. "$(dirname "$0")/checks.sh"

stage=$(mktemp -d /tmp/zuvi-install.XXXXXX)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$stage.log" 2>&1 ||
  { cat "$stage.log"; rm -f "$stage.log"; fail "cmake --install failed"; finish; }
rm -f "$stage.log"
usr=$stage/usr

# Nothing more and nothing less than the package is meant to hold.
expected=(
  bin/zuviwin bin/zuvi-batch
  share/applications/$id.desktop share/metainfo/$id.metainfo.xml
  share/doc/zuviwin/changelog.gz share/doc/zuviwin/copyright
  share/man/man1/zuviwin.1.gz share/man/man1/zuvi-batch.1.gz
)
for size in $sizes; do expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png"); done
actual=$(cd "$usr" && find . -type f -o -type l | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$actual" = "$wanted" ] || fail "installed files differ from the list:$(diff <(echo "$wanted") <(echo "$actual") | sed 's/^/ /')"

for program in zuviwin zuvi-batch; do
  [ -x "$usr/bin/$program" ] || fail "$program is not an executable in bin"
done

# The desktop entry: the validator prints some errors and still exits 0.
entry=$usr/share/applications/$id.desktop
if [ -f "$entry" ]; then
  out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate exit $?: $out"
  if grep -qi error <<<"$out"; then fail "desktop-file-validate: $out"; fi
  while IFS='|' read -r key value; do
    line=$(grep -m1 "^$key=" "$entry" || true)
    [ "$line" = "$key=$value" ] || fail "desktop entry: '$key=$value' expected, found '$line'"
  done <<EOF_FIELDS
Type|Application
Exec|zuviwin --scratch-in-cache %f
TryExec|zuviwin
Icon|$id
Terminal|false
Categories|AudioVideo;Audio;Recorder;
MimeType|audio/x-wav;audio/wav;audio/vnd.wave;
EOF_FIELDS
  for key in Name Comment Keywords; do
    grep -q "^$key=..*" "$entry" || fail "desktop entry has no $key"
  done

  # The MIME cache a desktop builds from the entry offers it for each type.
  update-desktop-database "$usr/share/applications" || fail "update-desktop-database failed"
  for type in audio/x-wav audio/wav audio/vnd.wave; do
    grep -qx "$type=\(.*;\)\?$id.desktop;.*" "$usr/share/applications/mimeinfo.cache" ||
      fail "mimeinfo.cache does not list $id.desktop for $type"
  done
fi

# The metainfo.
meta=$usr/share/metainfo/$id.metainfo.xml
if [ -f "$meta" ]; then
  out=$(appstreamcli validate --no-net "$meta" 2>&1) || fail "appstreamcli validate: $out"
  for pattern in "<id>$id</id>" "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
                 "<binary>zuviwin</binary>" "<binary>zuvi-batch</binary>" \
                 "<mediatype>audio/x-wav</mediatype>" "<metadata_license>" "<project_license>" \
                 "<content_rating type=\"oars-1.1\"" "<release version=\""; do
    grep -qF "$pattern" "$meta" || fail "metainfo lacks $pattern"
  done
fi

# Icons: every file really the size its folder says; the picture as drawn
# keeps its 16-colour palette.
for size in $sizes; do
  icon=$usr/share/icons/hicolor/${size}x${size}/apps/$id.png
  [ -f "$icon" ] || continue
  kind=$(file -b "$icon")
  case $kind in
    "PNG image data, $size x $size, "*) ;;
    *) fail "$icon is '$kind', not a $size x $size PNG" ;;
  esac
  case $kind in
    *colormap*) ;;
    *) fail "$icon has no colour map: '$kind'" ;;
  esac
done

# Manual pages: well-formed for man, and naming what they describe.
for program in zuviwin zuvi-batch; do
  page=$usr/share/man/man1/$program.1.gz
  [ -f "$page" ] || continue
  gzip -t "$page" || fail "$page is not gzip data"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns on $page: $warnings"
  text=$(MANWIDTH=200 man -l "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS"; do
    grep -q "^$section" <<<"$text" || fail "$program(1) has no $section section"
  done
done
zcat "$usr/share/doc/zuviwin/changelog.gz" | head -1 | grep -q '^zuviwin (' ||
  fail "changelog.gz does not start with a zuviwin entry"

finish
