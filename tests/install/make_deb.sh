#!/usr/bin/env bash
# make_deb.sh BUILD OUT: `cpack -G DEB` of the build, the package left in OUT
# (emptied first) for the package tests.
set -euo pipefail
build=$1 out=$2
rm -rf "$out" && mkdir -p "$out"
(cd "$build" && cpack -G DEB -B "$out") >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
ls "$out"/zuviwin_*.deb >/dev/null
