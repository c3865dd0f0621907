#!/usr/bin/env bash
# Fails when an include points up through the layers of src/:
#   core/      includes no other folder of src/;
#   script/    includes only core/ and script/;
#   platform/  includes only core/ and platform/;
#   only shell/ includes shell/main_form.h (other subsystems use shell/main_window_calls.h).
set -uo pipefail
src="${1:-$(cd "$(dirname "$0")/.." && pwd)/src}"
status=0

report() {
  local rule="$1" hits="$2"
  if [ -n "$hits" ]; then
    echo "$rule:"
    echo "$hits"
    status=1
  fi
}

includes() { grep -rEn '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+"' "$@" 2>/dev/null; }

report "core/ includes another folder" \
  "$(includes "$src/core" | grep -vE '#[[:space:]]*include[[:space:]]+"core/')"
report "script/ includes more than core/" \
  "$(includes "$src/script" | grep -vE '#[[:space:]]*include[[:space:]]+"(core|script)/')"
report "platform/ includes more than core/" \
  "$(includes "$src/platform" | grep -vE '#[[:space:]]*include[[:space:]]+"(core|platform)/')"
report "main_form.h included outside shell/" \
  "$(includes "$src" | grep -E '"shell/main_form\.h"' | grep -v "^$src/shell/")"
report "core/ uses widgets" \
  "$(grep -rEn '#[[:space:]]*include[[:space:]]+<Q(Widget|Application|MessageBox|Dialog|MainWindow|PlainTextEdit|LineEdit)' "$src/core")"

[ $status -eq 0 ] && echo "layers hold"
exit $status
