#!/usr/bin/env bash
# Sets up a Debian 12 machine for Tarvik (installs only the missing Debian
# packages), builds it in ./build, then starts the window (run) or runs the
# whole test suite through CTest (test). TARVIK_WERROR=ON in the environment
# makes every compiler warning an error.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: scripts/build.sh run|test" >&2; exit 2; }
[ $# -eq 1 ] || usage
case "$1" in run|test) ;; *) usage ;; esac

# What building and running the window needs, then what the tests add.
packages=(
  g++ cmake make pkgconf
  qt6-base-dev qt6-qpa-plugins qt6-svg-dev libqt6svg6 libgl-dev
  libgdal-dev libsimdjson-dev libfast-float-dev libpq-dev libsqlite3-dev
  fonts-dejavu-core
)
if [ "$1" = test ]; then
  packages+=(
    googletest libgtest-dev libgmock-dev
    gdal-bin hyperfine qemu-user r-cran-sf r-cran-spdata
    postgresql-15 postgresql-15-postgis-3
    clang libclang-rt-14-dev clang-format
    desktop-file-utils appstream dpkg-dev man-db python3-jsonschema
    xvfb xauth dbus-daemon at-spi2-core python3-pyatspi gir1.2-atspi-2.0
  )
fi
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "Installing: ${missing[*]}"
  # Another program that holds the package manager's lock (an unattended
  # upgrade, a software centre) is waited for, up to ten minutes.
  wait_for_lock=(-o DPkg::Lock::Timeout=600)
  $sudo apt-get "${wait_for_lock[@]}" update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait_for_lock[@]}" install -y \
    --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
testing=OFF
[ "$1" = test ] && testing=ON
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING="$testing" \
  -DTARVIK_WERROR="${TARVIK_WERROR:-OFF}"
cmake --build build -j"$jobs"

if [ "$1" = run ]; then
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    echo "Built build/bin/tarvik. The window needs a graphical session (a desktop," >&2
    echo "or ssh -X); without one, use the command line: build/bin/tarvik analyze" >&2
    echo "(see build/bin/tarvik --help)." >&2
    exit 1
  fi
  exec build/bin/tarvik
fi
# Every test has its own timeout; this one only catches a test that lacks it.
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300
