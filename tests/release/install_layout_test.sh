#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that every file a
# Linux desktop needs is where it looks for it, and that the desktop entry
# and the AppStream metainfo are valid.
set -euo pipefail
build=${1:?build directory}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

app_id=io.github.tarvik.Tarvik
fail=0
expect() {
  if [ ! -e "$prefix/$1" ]; then
    echo "missing: $1"
    fail=1
  fi
}
expect bin/tarvik
expect lib/tarvik/libtarvik_import.so
expect share/applications/$app_id.desktop
expect share/icons/hicolor/scalable/apps/$app_id.svg
expect share/metainfo/$app_id.metainfo.xml
[ -x "$prefix/bin/tarvik" ] || { echo "bin/tarvik is not executable"; fail=1; }

desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail=1
grep -qx 'Exec=tarvik' "$prefix/share/applications/$app_id.desktop" || { echo "Exec is not tarvik"; fail=1; }
grep -qx "Icon=$app_id" "$prefix/share/applications/$app_id.desktop" || { echo "Icon name differs"; fail=1; }
appstreamcli validate --no-net --explain "$prefix/share/metainfo/$app_id.metainfo.xml" || fail=1

# The installed program must find its import module from its own folder:
# a probe that loads it the program's way runs from beside it.
if [ -n "${2:-}" ]; then
  cp "$2" "$prefix/bin/"
  "$prefix/bin/$(basename "$2")" || fail=1
fi

[ $fail -eq 0 ] && echo "install layout ok"
exit $fail
