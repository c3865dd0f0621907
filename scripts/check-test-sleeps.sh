#!/usr/bin/env bash
# Fails on a fixed wait in the tests: a test waits for the state it means (QTRY_..., a signal
# spy, QTest::qWaitFor on a condition, a file or row that appears) or steps the program's
# Timer; it never waits a length of wall-clock time and hopes the machine kept up. Names the
# file and line of each fixed wait. Usage: check-test-sleeps.sh [folder] (default: tests/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
folder="${1:-$root/tests}"

# The helpers that wait for a state and may hold a timed step of their own (path below the
# folder). Keep this list short: a test uses them instead of a wait of its own.
allowed=(
)

# C++: QTest::qWait(ms) and qSleep, the thread and C library sleeps, and the clocks a busy
# wait reads. qWaitFor and qWaitForWindowExposed wait for a condition and stay allowed.
cxx='QTest::qWait[[:space:]]*\(|\bqSleep[[:space:]]*\(|\b(msleep|usleep|nanosleep|sleep_for|sleep_until)[[:space:]]*\(|QThread::sleep[[:space:]]*\(|(^|[^[:alnum:]_:.>])sleep[[:space:]]*\(|QElapsedTimer|QDeadlineTimer|steady_clock'
# Scripts: sleep N and time.sleep.
script='(^|[;&|(`[:space:]])sleep[[:space:]]+[0-9.]|time\.sleep[[:space:]]*\('

found=0
report() {
  local file=$1 pattern=$2 relative
  relative="${file#"$folder"/}"
  for allow in "${allowed[@]}"; do
    [[ "$relative" == "$allow" ]] && return 0
  done
  # Comment lines do not count.
  while IFS=: read -r line text; do
    printf '%s:%s: fixed wait in a test: %s\n' "${file#"$root"/}" "$line" "$(sed 's/^[[:space:]]*//' <<<"$text")"
    found=1
  done < <(grep -nE "$pattern" "$file" | grep -vE '^[0-9]+:[[:space:]]*(//|#)' || true)
}

while IFS= read -r -d '' file; do
  case "$file" in
    *.cpp | *.h | *.hpp | *.cc) report "$file" "$cxx" ;;
    *.sh | *.py | *.cmake | */CMakeLists.txt) report "$file" "$script" ;;
  esac
done < <(find "$folder" -type f -print0 | sort -z)

if ((found)); then
  echo "Wait for the state instead: QTRY_..., a QSignalSpy, waitForPostedEvents() or waitPastTimers()" \
    "(tests/support/fixture.h), or the program's Timer." >&2
  exit 1
fi
echo "no fixed waits in tests"
