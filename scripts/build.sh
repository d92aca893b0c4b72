#!/usr/bin/env bash
# Sets up a Debian 12 machine for Tarvik (installs only the missing Debian
# packages), builds it in ./build, then starts the window (run) or runs the
# whole test suite through CTest (test).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: scripts/build.sh run|test" >&2; exit 2; }
[ $# -eq 1 ] || usage
case "$1" in run|test) ;; *) usage ;; esac

packages=(
  g++ cmake make pkgconf
  qt6-base-dev libgl-dev
  libgdal-dev gdal-bin libsimdjson-dev hyperfine
  googletest libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  fonts-dejavu-core
  desktop-file-utils appstream dpkg-dev
)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"

if [ "$1" = run ]; then
  exec build/bin/tarvik
fi
ctest --test-dir build --output-on-failure -j"$jobs"
