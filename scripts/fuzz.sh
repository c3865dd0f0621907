#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz) with clang, libFuzzer and the sanitizers in build/fuzz
# and runs every target for SECONDS (default 60), FUZZ_JOBS (default 4) at a time. Inputs
# that reach new code are merged into tests/fuzz/corpus/<target>/, and then the fuzzer's own
# inputs there (SHA-1 names) that the smallest covering set leaves out are deleted. A crash,
# a broken property or more than 512 MB held leaves its input in build/fuzz/findings/ and
# makes the script fail, and so does any target that stops before its time for whatever reason: it
# searched less than it was asked to. The failed targets are named at the end.
#
#   bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
seconds="${1:-60}"
jobs="${FUZZ_JOBS:-4}"

# FUZZ_TARGETS (names such as "script_file wave_file") picks some; every target by default.
targets=()
if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  for source in "$root"/tests/fuzz/fuzz_*.cpp; do
    name="$(basename "$source" .cpp)"
    targets+=("${name#fuzz_}")
  done
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DPARLOMAX_SANITIZE=ON -DPARLOMAX_FUZZ=ON -DPARLOMAX_BUILD_TESTS=ON -DPARLOMAX_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

mkdir -p "$build/findings" "$build/logs"
export QT_QPA_PLATFORM=offscreen
# Freed memory AddressSanitizer keeps back (256 MB unless told) would count against the limit.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:quarantine_size_mb=32}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

# Runs one target: new inputs go to a scratch corpus first; only those that add coverage
# are merged into the committed one, which stays small enough to replay in CI.
run_target() {
  local target="$1" seconds="$2" root="$3" build="$4"
  local corpus="$root/tests/fuzz/corpus/$target" scratch="$build/corpus/$target"
  mkdir -p "$corpus" "$scratch"
  local status=0
  "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=512 -max_len=65536 \
    -artifact_prefix="$build/findings/$target-" "$scratch" "$corpus" >"$build/logs/$target.log" 2>&1 || status=$?
  "$build/tests/fuzz/fuzz_$target" -merge=1 "$corpus" "$scratch" >>"$build/logs/$target.log" 2>&1 || true
  # Then the smallest set that keeps the coverage: the fuzzer's own inputs (named by their
  # SHA-1) that the set leaves out go; named inputs (fixtures, findings) always stay.
  local kept
  kept="$(mktemp -d)"
  if "$build/tests/fuzz/fuzz_$target" -merge=1 "$kept" "$corpus" >>"$build/logs/$target.log" 2>&1; then
    for input in "$corpus"/*; do
      local name="${input##*/}"
      [[ "$name" =~ ^[0-9a-f]{40}$ ]] && [ ! -e "$kept/$name" ] && rm -f "$input"
    done
  fi
  rm -rf "$kept"
  # libFuzzer ends a run that lasted its time with "Done N runs in S second(s)".
  local ran
  ran="$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$build/logs/$target.log" | head -n 1)"
  if [ "$status" -eq 0 ] && { [ -z "$ran" ] || [ "$ran" -lt "$seconds" ]; }; then
    echo "$target: stopped after ${ran:-an unknown number of} seconds of $seconds" >&2
    status=1
  fi
  echo "$target: $(grep -c . <(ls "$corpus")) corpus inputs, exit $status (log: $build/logs/$target.log)"
  if [ "$status" -ne 0 ]; then
    echo "$target" >>"$build/logs/failed"
  fi
  return 0
}
export -f run_target

rm -f "$build/logs/failed"
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target "$@"' _ {} "$seconds" "$root" "$build"
if [ -s "$build/logs/failed" ]; then
  echo "failed or stopped early: $(sort "$build/logs/failed" | tr '\n' ' ')" >&2
  exit 1
fi
echo "every target ran its $seconds seconds"

