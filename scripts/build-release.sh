#!/usr/bin/env bash
# Installs the packages the project needs and builds edition N (1 to 11) of the program, without
# tests or benchmarks, in its own build folder; prints that folder's path (the build's output
# goes to standard error). Used by run.sh and package.sh.
# Usage: scripts/build-release.sh N
# PARLOMAX_RELEASE_BUILD_DIR names a build folder of edition N that is already configured, built
# as it stands instead (a test times a start on its own build folder so).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
edition="${1:-}"
if ! [[ "$edition" =~ ^([1-9]|1[01])$ ]]; then
  echo "usage: scripts/build-release.sh N (an edition from 1 to 11)" >&2
  exit 2
fi
exec 3>&1 1>&2

bash "$root/scripts/install-deps.sh"

# Configured as the folder's CMake cache records it.
cached() {
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt" 2>/dev/null
}

if [ -n "${PARLOMAX_RELEASE_BUILD_DIR:-}" ]; then
  build="$PARLOMAX_RELEASE_BUILD_DIR"
  if [ ! -f "$build/build.ninja" ] || [ "$(cached "$build" PARLOMAX_EDITION)" != "$edition" ]; then
    echo "build-release.sh: $build is no configured build of edition $edition" >&2
    exit 2
  fi
else
  # One build folder per edition, so switching back to one rebuilds nothing (ccache shares the
  # objects the editions have in common).
  build="$root/build/release-edition-$edition"
  options=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARLOMAX_EDITION="$edition"
    -DPARLOMAX_BUILD_TESTS=OFF -DPARLOMAX_BUILD_BENCHMARKS=OFF)
  # Configuring takes a minute on a busy machine, so it runs only for a new folder or when these
  # options changed; in between, ninja runs CMake again itself when a CMakeLists.txt changed.
  configured="$build/.configured-with"
  if [ ! -f "$build/build.ninja" ] || [ "$(cat "$configured" 2>/dev/null)" != "${options[*]}" ]; then
    cmake -S "$root" -B "$build" "${options[@]}"
    echo "${options[*]}" >"$configured"
  fi
fi
cmake --build "$build"
echo "$build" >&3
