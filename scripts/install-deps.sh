#!/usr/bin/env bash
# Installs the Debian packages the project needs to build, run and test.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-serialport-dev qt6-multimedia-dev libqt6sql6-sqlite libqt6sql6-odbc libgl-dev
  unixodbc-dev libsqliteodbc libsqlite3-dev
  libespeak-ng-dev espeak-ng-data espeak-ng libsoxr-dev
  libtiff-dev libspandsp-dev libbenchmark-dev libsodium-dev libcups2-dev
  libpng-dev libdeflate-dev
  libre-dev libssl-dev sip-tester
  libspeexdsp-dev
  libvpx-dev
  sox xvfb xauth fonts-dejavu-core fonts-liberation2 sqlite3
  xdotool x11-utils gdb openbox
  dpkg-dev desktop-file-utils
  clang libclang-rt-14-dev lld
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
