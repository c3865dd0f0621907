#!/usr/bin/env bash
# Builds the program, installs a complete program folder and starts it there.
# Usage: scripts/run.sh [PROGRAM_FOLDER]   (default ~/parlomax)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
folder="${1:-$HOME/parlomax}"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPARLOMAX_BUILD_TESTS=OFF -DPARLOMAX_BUILD_BENCHMARKS=OFF
cmake --build "$root/build/release"
cmake --install "$root/build/release" --prefix "$folder"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
cd "$folder"
exec "$folder/parlomax"
