#!/usr/bin/env bash
# Installs the Debian packages the project needs to build, run and test. Skips the check when
# this list was installed before and no package came or went since (a start then takes seconds).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-serialport-dev qt6-multimedia-dev libqt6sql6-sqlite libqt6sql6-odbc libgl-dev libxcb1-dev
  unixodbc-dev libsqliteodbc libsqlite3-dev
  libespeak-ng-dev espeak-ng-data espeak-ng libsoxr-dev
  libtiff-dev libspandsp-dev libbenchmark-dev libsodium-dev libcups2-dev
  libpng-dev libdeflate-dev
  libre-dev libssl-dev sip-tester kamailio tshark
  libspeexdsp-dev
  libvpx-dev
  sox xvfb xauth fonts-dejavu-core fonts-liberation2 sqlite3
  xdotool x11-utils gdb openbox libsm-dev libice-dev dbus-daemon at-spi2-core
  dpkg-dev desktop-file-utils
  clang libclang-rt-14-dev lld
)

# The stamp holds the hash of the list last installed. It lies in the build folder, which a fresh
# clone lacks, so a new machine always checks and installs; dpkg's status file changes whenever a
# package is installed or removed, which makes the stamp older than it and checks again.
stamp="$root/build/.packages-installed"
listed="$(printf '%s\n' "${packages[@]}" | sha256sum | cut -d' ' -f1)"
status_file=/var/lib/dpkg/status
if [ -f "$stamp" ] && [ "$stamp" -nt "$status_file" ] && [ "$(cat "$stamp")" = "$listed" ]; then
  exit 0
fi
remember() {
  mkdir -p "$(dirname "$stamp")"
  echo "$listed" >"$stamp"
}

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  remember
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# The tests start kamailio themselves on ports of their own; a system service the package may have
# started would only hold 5060 and answer a SIP line that was meant to reach nobody.
stop_system_pbx() {
  if command -v systemctl >/dev/null && [ -d /run/systemd/system ]; then
    $sudo systemctl disable --now kamailio.service >/dev/null 2>&1 || true
  elif [ -x /etc/init.d/kamailio ]; then
    $sudo /etc/init.d/kamailio stop >/dev/null 2>&1 || true
  fi
}
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# tshark's package asks whether users may capture; unanswered, a terminal-less install would wait.
if [[ " ${missing[*]} " == *" tshark "* ]]; then
  echo "wireshark-common wireshark-common/install-setuid boolean false" | $sudo debconf-set-selections
fi
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
[[ " ${missing[*]} " != *" kamailio "* ]] || stop_system_pbx
remember
