#!/usr/bin/env bash
# Checks the includes of src/ against the layer table first (a broken layer fails at once);
# then builds the program with its tests and benchmarks and runs every test; then builds it again
# with AddressSanitizer and UndefinedBehaviorSanitizer (without benchmarks) in its own
# folder and runs every test there too. Both runs must pass.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/check-layers.sh"

build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPARLOMAX_BUILD_TESTS=ON -DPARLOMAX_BUILD_BENCHMARKS=ON
cmake --build "$build"
(cd "$build" && ctest --output-on-failure -j "$(nproc)")

sanitize="$root/build/sanitize"
cmake -S "$root" -B "$sanitize" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPARLOMAX_BUILD_TESTS=ON -DPARLOMAX_BUILD_BENCHMARKS=OFF -DPARLOMAX_SANITIZE=ON
cmake --build "$sanitize"
(cd "$sanitize" && ctest --output-on-failure -j "$(nproc)")
