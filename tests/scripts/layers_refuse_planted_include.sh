#!/usr/bin/env bash
# The layer check refuses the dialer an include of the folders below the line session, and the
# shell an include of line/ (it reaches a line through its session): each planted include
# fails it and is named by file and line, and the untouched copy passes.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$root/src" "$work/src"
if ! bash "$root/scripts/check-layers.sh" "$work/src" > "$work/out"; then
  echo "the untouched copy of src/ fails:"; cat "$work/out"; exit 1
fi

# Plants each header in turn at the end of src/<file> and expects the check to name it there.
refuses() {
  local file="$1"; shift
  local planted="$work/src/$file"
  cp "$planted" "$work/original"
  local line=$(( $(wc -l < "$work/original") + 1 ))
  for header in "$@"; do
    cp "$work/original" "$planted"
    echo "#include \"$header\"" >> "$planted"
    if bash "$root/scripts/check-layers.sh" "$work/src" > "$work/out"; then
      echo "an include of $header in src/$file passed the check"; exit 1
    fi
    if ! grep -q "$file:$line" "$work/out"; then
      echo "the check failed without naming the planted include of $header:"; cat "$work/out"; exit 1
    fi
  done
  cp "$work/original" "$planted"
}

refuses dialer/dialer_chat.cpp line/line_calls.h engine/call_engine.h fax/engine/fax_controls.h
refuses shell/stop_signals.cpp line/line_slots.h line/line_control.h
echo "every planted include was refused"
