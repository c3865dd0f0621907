#!/usr/bin/env bash
# Fails when one of the given executables or libraries needs Qt Widgets at run time.
# Usage: check-no-widgets.sh FILE...
set -uo pipefail
status=0
for file in "$@"; do
  if ! needed="$(readelf -d "$file" 2>&1)"; then
    echo "$file: cannot be read: $needed"
    status=1
  elif grep -q 'libQt6Widgets' <<<"$needed"; then
    echo "$file needs Qt Widgets, but its folder has no windows"
    status=1
  fi
done
[ "$status" = 0 ] && echo "$# executables run without Qt Widgets"
exit "$status"
