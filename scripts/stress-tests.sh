#!/usr/bin/env bash
# Runs the whole test suite N times (default 5) as a shared two-core CI machine would: ctest
# with eight tests at once and every test repeated until it fails (at most N times), pinned
# to two cores that a busy loop per core keeps loaded meanwhile. Reports each test that
# failed at least once, with the run it failed in; fails when any did.
# Usage: stress-tests.sh [N] [build folder, default build/test] [ctest options, e.g. -R tst_x];
# STRESS_CORES=0,1 picks the cores.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-5}"
build="${2:-$root/build/test}"
shift $(($# < 2 ? $# : 2))
cores="${STRESS_CORES:-0,1}"
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [N] [build folder]" >&2
  exit 2
fi
if [[ ! -f "$build/CTestTestfile.cmake" ]]; then
  echo "$build holds no configured tests: build it first (scripts/test.sh or cmake --build)" >&2
  exit 2
fi
cmake --build "$build"

load=()
stop_load() {
  for pid in "${load[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
}
trap stop_load EXIT
for core in ${cores//,/ }; do
  taskset -c "$core" bash -c 'while :; do :; done' &
  load+=($!)
done

logs="$build/Testing/stress"
mkdir -p "$logs"
failed="$build/Testing/Temporary/LastTestsFailed.log"
declare -A failures=()
for ((run = 1; run <= runs; ++run)); do
  rm -f "$failed"
  started=$SECONDS
  taskset -c "$cores" ctest --test-dir "$build" -j 8 --repeat "until-fail:$runs" --output-on-failure "$@" \
    >"$logs/run$run.log" 2>&1 || true
  count=0
  if [[ -f "$failed" ]]; then
    while IFS=: read -r _ name; do
      failures[$name]+=" $run"
      count=$((count + 1))
    done <"$failed"
  fi
  echo "run $run of $runs: $count failed tests, $((SECONDS - started)) s (log: $logs/run$run.log)"
done

if ((${#failures[@]} == 0)); then
  echo "every test passed $runs runs of $runs on cores $cores under load"
  exit 0
fi
echo "tests that failed at least once (run numbers):"
for name in $(printf '%s\n' "${!failures[@]}" | sort); do
  echo "  $name:${failures[$name]}"
done
exit 1
