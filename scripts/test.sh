#!/usr/bin/env bash
# Checks the includes of src/ against the layer table and the tests for fixed waits first (a
# broken rule fails at once); then builds the program with its tests and benchmarks and runs
# every test (each folder's sources compiled in batches, which parses the Qt headers once per
# batch); then builds it again with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# (without benchmarks) in its own folder and runs every test there too. Both runs must pass.
# Prints how long each phase took at the end, also when one fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

phases=()
current=""
started=0
begin() {
  finish
  current=$1
  started=$SECONDS
}
finish() {
  if [[ -n "$current" ]]; then
    phases+=("$(printf '%-18s %3d min %02d s' "$current" $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60)))")
  fi
  current=""
}
summary() {
  local status=$?
  [[ -n "$current" ]] && phases+=("$(printf '%-18s %3d min %02d s  (failed)' "$current" \
    $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60)))")
  echo "== phase times on $(nproc) cores"
  printf '   %s\n' "${phases[@]}"
  printf '   %-18s %3d min %02d s\n' "total" $((SECONDS / 60)) $((SECONDS % 60))
  return $status
}
trap summary EXIT

begin "packages"
bash "$root/scripts/install-deps.sh"
begin "checks"
bash "$root/scripts/check-layers.sh"
bash "$root/scripts/check-test-sleeps.sh"

# Line tables are all a failing test's stack trace needs; full debug information made the
# objects four times larger and every compile and link of the suite slower.
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DCMAKE_UNITY_BUILD=ON)
# The sanitizer build is compiled by clang, so the sources pass two compilers' warnings, at
# -O1, the level AddressSanitizer is usually run at: its reports keep every frame. clang's
# precompiled Qt headers and its faster instrumented compiles halve that build's time.
sanitize_flags=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DCMAKE_UNITY_BUILD=ON -DPARLOMAX_PRECOMPILED_HEADERS=ON)
# About half of a test's time is spent waiting on its timers and the programs it starts, so
# twice as many tests as cores keep the cores busy.
test_jobs=$(($(nproc) * 2))
# A test that fails is run once more and fails the suite only if it fails again; its first
# failure stays in the output. The keyboard tests drive the installed program through an X
# server and xdotool, whose keys a crowded machine now and then delivers before the program
# has made the window that should take them active.
rerun=(--repeat until-pass:2)

build="$root/build/test"
begin "build"
cmake -S "$root" -B "$build" -G Ninja "${flags[@]}" \
  -DPARLOMAX_BUILD_TESTS=ON -DPARLOMAX_BUILD_BENCHMARKS=ON
cmake --build "$build"
begin "tests"
(cd "$build" && ctest --output-on-failure -j "$test_jobs" "${rerun[@]}")

sanitize="$root/build/sanitize"
begin "sanitizer build"
cmake -S "$root" -B "$sanitize" -G Ninja "${sanitize_flags[@]}" \
  -DPARLOMAX_BUILD_TESTS=ON -DPARLOMAX_BUILD_BENCHMARKS=OFF -DPARLOMAX_SANITIZE=ON
cmake --build "$sanitize"
begin "sanitizer tests"
(cd "$sanitize" && ctest --output-on-failure -j "$test_jobs" "${rerun[@]}")
finish
