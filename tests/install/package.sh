#!/usr/bin/env bash
# package.sh DEB_FOLDER APP_ID VERSION ICON_SIZES: checks the Debian package
# as a Debian user's tools would: lintian finds no error or warning, the
# control fields are those of a proper package with dependencies taken from
# the binaries, and the files are the install tree's, binaries stripped.
set -uo pipefail
folder=$1 id=$2 version=$3 sizes=$4
. "$(dirname "$0")/checks.sh"

debs=("$folder"/zuviwin_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { fail "not one package in $folder: ${debs[*]}"; finish; }
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "zuviwin_${version}_$arch.deb" ] || fail "package file is named $(basename "$deb")"

# lintian: no errors, no warnings (information tags are shown, not failed on).
report=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v '^running with root privileges')
echo "$report"
if grep -q '^[EW]: ' <<<"$report"; then fail "lintian: $(grep '^[EW]: ' <<<"$report")"; fi

field() { dpkg-deb -f "$deb" "$1"; }
while IFS='|' read -r name value; do
  [ "$(field "$name")" = "$value" ] || fail "control field $name is '$(field "$name")', not '$value'"
done <<EOF_FIELDS
Package|zuviwin
Version|$version
Architecture|$arch
Section|sound
Priority|optional
EOF_FIELDS
field Maintainer | grep -q '^[^<]\+ <[^@ ]\+@[^> ]\+>$' || fail "maintainer '$(field Maintainer)' has no name and address"
description=$(field Description)
summary=$(head -1 <<<"$description")
[ -n "$summary" ] && [ ${#summary} -le 80 ] || fail "description summary '$summary'"
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "description has no extended part: '$description'"

# Every shared library a binary needs is covered by a dependency on the
# package that ships it here: the list came from the binaries themselves.
files=$(mktemp -d /tmp/zuvi-deb.XXXXXX)
trap 'rm -rf "$files"' EXIT
dpkg-deb -x "$deb" "$files"
# The package names in Depends, without versions or alternatives' bars.
depended=$(field Depends | tr ',|' '\n\n' | awk '{print $1}' | sort -u)
for program in zuviwin zuvi-batch; do
  binary=$files/usr/bin/$program
  [ -x "$binary" ] || { fail "$program is not in the package"; continue; }
  case $(file -b "$binary") in
    *", stripped"*) ;;
    *) fail "$program is not stripped: $(file -b "$binary")" ;;
  esac
  for library in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldconfig -p | awk -v l="$library" '$1 == l && /x86-64|AArch64|64bit/ {print $NF; exit}')
    [ -n "$path" ] || path=$(ldconfig -p | awk -v l="$library" '$1 == l {print $NF; exit}')
    owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -1 | cut -d: -f1)
    [ -n "$owner" ] || owner=$(dpkg -S "$path" 2>/dev/null | head -1 | cut -d: -f1)
    [ -n "$owner" ] || { fail "no package here ships $library, which $program needs"; continue; }
    grep -qxF "$owner" <<<"$depended" || fail "Depends '$(field Depends)' lacks $owner for $library ($program)"
  done
done

# The same files as the install tree, under /usr.
expected=(
  usr/bin/zuviwin usr/bin/zuvi-batch
  usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml
  usr/share/doc/zuviwin/changelog.gz usr/share/doc/zuviwin/copyright
  usr/share/man/man1/zuviwin.1.gz usr/share/man/man1/zuvi-batch.1.gz
)
for size in $sizes; do expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png"); done
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$actual" = "$wanted" ] || fail "package files differ from the list:$(diff <(echo "$wanted") <(echo "$actual") | sed 's/^/ /')"
dpkg-deb -c "$deb" | awk '{print $2}' | grep -qv '^root/root$' && fail "files not owned by root"
zcat "$files/usr/share/doc/zuviwin/changelog.gz" | head -1 | grep -qF "zuviwin ($version)" ||
  fail "the changelog's newest entry is not $version"

finish
