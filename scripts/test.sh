#!/usr/bin/env bash
# Checks the includes of src/ against the layer table and the tests for fixed waits first (a
# broken rule fails at once); then builds the program with its tests and benchmarks and runs
# every test (each folder's sources compiled in batches, which parses the Qt headers once per
# batch); then builds it again with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# (without benchmarks) in its own folder and runs every test there too. Both runs must pass.
# Prints how long each phase took at the end, also when one fails, and the name of every test
# that passed only when it was run again (only the tests that drive windows through X are).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

phases=()
rerun_passed=()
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
  if [[ ${#rerun_passed[@]} -gt 0 ]]; then
    echo "== passed only at their rerun:"
    printf '   %s\n' "${rerun_passed[@]}"
  else
    echo "== passed only at their rerun: none"
  fi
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
# Every test must pass at its first run, except the tests labelled "x11": they drive the
# installed program's windows through an X server and xdotool, whose keys a crowded machine now
# and then delivers before the program has made the window that should take them active. Such a
# test that fails is run once more and fails the suite only if it fails again; its first failure
# stays in the output, and its name is printed at the end.
run_tests() {
  local folder=$1 label=$2
  if (cd "$folder" && ctest --output-on-failure -j "$test_jobs"); then
    return 0
  fi
  local failed_log="$folder/Testing/Temporary/LastTestsFailed.log"
  local keyboard failed=() others=()
  keyboard="$(cd "$folder" && ctest -N -L '^x11$' | sed -n 's/^ *Test *#[0-9]*: //p')"
  while IFS=: read -r _ name; do
    [[ -n "$name" ]] || continue
    if grep -qxF "$name" <<<"$keyboard"; then failed+=("$name"); else others+=("$name"); fi
  done <"$failed_log"
  if [[ ${#others[@]} -gt 0 || ${#failed[@]} -eq 0 ]]; then
    echo "== failed at their first run, not run again: ${others[*]}"
    return 1
  fi
  echo "== running again the keyboard tests that failed: ${failed[*]}"
  local pattern
  pattern="^($(IFS='|'; echo "${failed[*]}"))\$"
  (cd "$folder" && ctest --output-on-failure -j "$test_jobs" -R "$pattern") || return 1
  local name
  for name in "${failed[@]}"; do rerun_passed+=("$label: $name"); done
}

build="$root/build/test"
begin "build"
cmake -S "$root" -B "$build" -G Ninja "${flags[@]}" \
  -DPARLOMAX_BUILD_TESTS=ON -DPARLOMAX_BUILD_BENCHMARKS=ON
cmake --build "$build"
begin "tests"
run_tests "$build" tests

sanitize="$root/build/sanitize"
begin "sanitizer build"
cmake -S "$root" -B "$sanitize" -G Ninja "${sanitize_flags[@]}" \
  -DPARLOMAX_BUILD_TESTS=ON -DPARLOMAX_BUILD_BENCHMARKS=OFF -DPARLOMAX_SANITIZE=ON
cmake --build "$sanitize"
begin "sanitizer tests"
run_tests "$sanitize" "sanitizer tests"
finish
