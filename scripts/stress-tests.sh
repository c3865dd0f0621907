#!/usr/bin/env bash
# Runs the whole test suite N times (default 5) as a shared two-core CI machine would: ctest
# with eight tests at once and every test repeated until it fails (at most N times), pinned
# to two cores that a busy loop per core keeps loaded meanwhile. With --load K it runs as a
# crowded machine would instead: on every core, with the suite's normal number of tests at
# once (twice the cores, as scripts/test.sh runs it), beside K busy loops per core. Reports
# each test that failed at least once, with the run it failed in; fails when any did.
# Usage: stress-tests.sh [--load K] [N] [build folder, default build/test] [ctest options,
# e.g. -R tst_x]; STRESS_CORES=0,1 picks the cores of the two-core run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
usage="usage: $0 [--load K] [N] [build folder] [ctest options]"
per_core=""
if [[ "${1:-}" == --load ]]; then
  per_core="${2:-}"
  shift $(($# < 2 ? $# : 2))
  if ! [[ "$per_core" =~ ^[1-9][0-9]*$ ]]; then
    echo "$usage" >&2
    exit 2
  fi
fi
runs="${1:-5}"
build="${2:-$root/build/test}"
shift $(($# < 2 ? $# : 2))
cores="${STRESS_CORES:-0,1}"
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "$usage" >&2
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
# Stopped by a signal, the script still ends its busy loops.
trap 'exit 130' INT
trap 'exit 143' TERM
if [[ -n "$per_core" ]]; then
  for ((busy = 0; busy < per_core * $(nproc); ++busy)); do
    bash -c 'while :; do :; done' &
    load+=($!)
  done
  run_suite=(ctest -j $(($(nproc) * 2)))
  where="on $(nproc) cores beside $per_core busy loops per core"
else
  for core in ${cores//,/ }; do
    taskset -c "$core" bash -c 'while :; do :; done' &
    load+=($!)
  done
  run_suite=(taskset -c "$cores" ctest -j 8)
  where="on cores $cores under load"
fi

logs="$build/Testing/stress"
mkdir -p "$logs"
failed="$build/Testing/Temporary/LastTestsFailed.log"
declare -A failures=()
for ((run = 1; run <= runs; ++run)); do
  rm -f "$failed"
  started=$SECONDS
  "${run_suite[@]}" --test-dir "$build" --repeat "until-fail:$runs" --output-on-failure "$@" \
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
  echo "every test passed $runs runs of $runs $where"
  exit 0
fi
echo "tests that failed at least once (run numbers):"
for name in $(printf '%s\n' "${!failures[@]}" | sort); do
  echo "  $name:${failures[$name]}"
done
exit 1
