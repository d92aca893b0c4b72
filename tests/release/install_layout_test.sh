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
expect lib/tarvik/libtarvik_gui.so
expect lib/tarvik/libtarvik_import.so
expect lib/tarvik/libtarvik_cli.so
expect lib/tarvik/libtarvik_analysis.so
expect lib/tarvik/libtarvik_base.so
expect share/man/man1/tarvik.1.gz
expect share/tarvik/analysis.schema.json
expect share/applications/$app_id.desktop
expect share/icons/hicolor/scalable/apps/$app_id.svg
expect share/metainfo/$app_id.metainfo.xml
expect share/doc/tarvik/copyright
expect share/doc/tarvik/changelog.gz
[ -x "$prefix/bin/tarvik" ] || { echo "bin/tarvik is not executable"; fail=1; }

desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail=1
grep -qx 'Exec=tarvik' "$prefix/share/applications/$app_id.desktop" || { echo "Exec is not tarvik"; fail=1; }
grep -qx "Icon=$app_id" "$prefix/share/applications/$app_id.desktop" || { echo "Icon name differs"; fail=1; }
# Qt names the window's class after the program, so the dock finds the entry.
grep -qx 'StartupWMClass=tarvik' "$prefix/share/applications/$app_id.desktop" || { echo "StartupWMClass is not tarvik"; fail=1; }
appstreamcli validate --no-net --explain "$prefix/share/metainfo/$app_id.metainfo.xml" || fail=1

metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
homepage=https://github.com/tarvik/tarvik
grep -qF "<url type=\"homepage\">$homepage</url>" "$metainfo" || { echo "homepage is not $homepage"; fail=1; }
# The screenshot is a file of the project's own repository.
screenshot=$(sed -n 's|.*<image>https://raw.githubusercontent.com/tarvik/tarvik/main/\(.*\)</image>.*|\1|p' "$metainfo")
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
[ -n "$screenshot" ] && [ -f "$source_dir/$screenshot" ] || { echo "screenshot not in the repository: '$screenshot'"; fail=1; }

copyright="$prefix/share/doc/tarvik/copyright"
head -n1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  { echo "copyright is not machine-readable"; fail=1; }
grep -qx "Source: $homepage" "$copyright" || { echo "copyright names another source"; fail=1; }
# The licence is the one the metainfo names.
license=$(sed -n 's|.*<project_license>\(.*\)</project_license>.*|\1|p' "$metainfo")
grep -qx "License: $license" "$copyright" || { echo "copyright licence is not $license"; fail=1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
changelog_version=$(gzip -dc "$prefix/share/doc/tarvik/changelog.gz" | dpkg-parsechangelog -l - -S Version) || fail=1
[ "$changelog_version" = "$version" ] || { echo "changelog's version '$changelog_version' is not $version"; fail=1; }

# The installed program finds its command-line module in lib/tarvik and
# answers without a display; the manual page reads without warnings.
version_line=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/tarvik" --version) || fail=1
[ "$version_line" = "tarvik $version" ] || { echo "tarvik --version says '$version_line'"; fail=1; }
man_warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' man --warnings -l "$prefix/share/man/man1/tarvik.1.gz" 2>&1 >/dev/null) || fail=1
[ -z "$man_warnings" ] || { echo "man page: $man_warnings"; fail=1; }
grep -q "tarvik $version" <(gzip -dc "$prefix/share/man/man1/tarvik.1.gz") || { echo "man page names another version"; fail=1; }

# Each installed binary finds the shared libraries by a path relative to
# itself, never through the build tree; the program links no GDAL itself,
# so the window starts without it, and neither Qt's GUI nor its widgets, which
# only the window's module needs.
for binary in bin/tarvik lib/tarvik/libtarvik_gui.so lib/tarvik/libtarvik_import.so \
              lib/tarvik/libtarvik_cli.so lib/tarvik/libtarvik_analysis.so; do
  runpath=$(readelf -d "$prefix/$binary" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  case "$runpath" in
    '$ORIGIN' | '$ORIGIN/../lib/tarvik') ;;
    *) echo "$binary: run path '$runpath'"; fail=1 ;;
  esac
done
if readelf -d "$prefix/bin/tarvik" | grep NEEDED | grep -qi gdal; then
  echo "bin/tarvik links GDAL"
  fail=1
fi
if readelf -d "$prefix/bin/tarvik" | grep NEEDED | grep -qE 'libQt6(Gui|Widgets)'; then
  echo "bin/tarvik links Qt's GUI"
  fail=1
fi

# The installed program must find its import module from its own folder:
# a probe that loads it the program's way runs from beside it.
if [ -n "${2:-}" ]; then
  cp "$2" "$prefix/bin/"
  "$prefix/bin/$(basename "$2")" || fail=1
fi

[ $fail -eq 0 ] && echo "install layout ok"
exit $fail
