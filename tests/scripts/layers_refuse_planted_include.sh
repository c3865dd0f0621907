#!/usr/bin/env bash
# The layer check refuses the dialer an include of the folders below the line session: each
# planted include fails it and is named by file and line, and the untouched copy passes.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$root/src" "$work/src"
if ! bash "$root/scripts/check-layers.sh" "$work/src" > "$work/out"; then
  echo "the untouched copy of src/ fails:"; cat "$work/out"; exit 1
fi
planted="$work/src/dialer/dialer_chat.cpp"
cp "$planted" "$work/original"
line=$(( $(wc -l < "$work/original") + 1 ))
for header in line/line_calls.h engine/call_engine.h fax/engine/fax_controls.h; do
  cp "$work/original" "$planted"
  echo "#include \"$header\"" >> "$planted"
  if bash "$root/scripts/check-layers.sh" "$work/src" > "$work/out"; then
    echo "an include of $header in src/dialer passed the check"; exit 1
  fi
  if ! grep -q "dialer/dialer_chat.cpp:$line" "$work/out"; then
    echo "the check failed without naming the planted include of $header:"; cat "$work/out"; exit 1
  fi
done
echo "every planted include was refused"
