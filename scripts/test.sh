#!/usr/bin/env bash
# Builds the program with its tests and benchmarks and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/test"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPARLOMAX_BUILD_TESTS=ON -DPARLOMAX_BUILD_BENCHMARKS=ON
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j "$(nproc)"
