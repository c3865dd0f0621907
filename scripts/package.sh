#!/usr/bin/env bash
# Makes the Debian package of one edition: installs the packages the project needs, builds the
# edition's release folder as run.sh does, packs it with CPack and prints the package's path as
# its last line. Install it with `sudo apt install <that path>` (README.md).
# Usage: scripts/package.sh [--edition N]   (N 1 to 11, default 2)
# PARLOMAX_PACKAGE_BUILD_DIR names a build folder that is already built, packed as it stands
# instead (the tests pack their own build folder so).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

usage() {
  echo "usage: scripts/package.sh [--edition N]   (N 1 to 11, default 2)" >&2
  exit 2
}

edition=2
while [ $# -gt 0 ]; do
  case "$1" in
    --edition) [ $# -ge 2 ] || usage; edition="$2"; shift 2 ;;
    *) usage ;;
  esac
done

if [ -n "${PARLOMAX_PACKAGE_BUILD_DIR:-}" ]; then
  build="$PARLOMAX_PACKAGE_BUILD_DIR"
else
  build="$(bash "$root/scripts/build-release.sh" "$edition")"
fi
# CPack stages in the build folder: two packings of one folder at once would each pack the
# other's control files, so they take turns.
exec 9>"$build/.package.lock"
if ! flock -w 1800 9; then
  echo "package.sh: another packing of $build did not end within 30 minutes" >&2
  exit 1
fi
status=0
report="$(cd "$build" && cpack -G DEB 2>&1)" || status=$?
echo "$report" >&2
[ "$status" -eq 0 ] || exit "$status"
package="$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' <<<"$report")"
if [ -z "$package" ] || [ ! -f "$package" ]; then
  echo "package.sh: cpack made no package in $build" >&2
  exit 1
fi
# Below the current folder as "./...", the form apt takes for a package file.
case "$package" in
  "$PWD"/*) echo "./${package#"$PWD"/}" ;;
  *) echo "$package" ;;
esac
