#!/usr/bin/env bash
# Installs the packages the project needs and builds edition N (1 to 11) of the program, without
# tests or benchmarks, in its own build folder; prints that folder's path (the build's output
# goes to standard error). Used by run.sh and package.sh.
# Usage: scripts/build-release.sh N
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
edition="${1:-}"
if ! [[ "$edition" =~ ^([1-9]|1[01])$ ]]; then
  echo "usage: scripts/build-release.sh N (an edition from 1 to 11)" >&2
  exit 2
fi
exec 3>&1 1>&2

# One build folder per edition, so switching back to one rebuilds nothing (ccache shares the
# objects the editions have in common).
build="$root/build/release-edition-$edition"
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARLOMAX_EDITION="$edition" \
  -DPARLOMAX_BUILD_TESTS=OFF -DPARLOMAX_BUILD_BENCHMARKS=OFF
cmake --build "$build"
echo "$build" >&3
