#!/usr/bin/env bash
# Checks every #include "folder/..." of src/ against the layer table (scripts/layers.txt, which
# the CMake files read too): a folder includes only itself and the folders its row may use.
# Also fails on a folder of src/ without a row, on a widget header or a header of a folder
# with windows in a folder whose row says it has no windows, and on shell/main_form.h outside shell/ (the others reach the main window
# through doors/main_window_calls.h). Prints file:line and the rule; exits 1 on any violation.
# Usage: check-layers.sh [src folder] [layer table]
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
src="${1:-$root/src}"
table="${2:-$root/scripts/layers.txt}"
src="${src%/}"
# The headers of Qt Widgets, the module a folder without windows does without.
widgetsDir="$(find /usr/include -maxdepth 3 -type d -name QtWidgets 2>/dev/null | head -1)"
widgetHeaders="$( [ -n "$widgetsDir" ] && ls "$widgetsDir" | grep -E '^Q[A-Za-z]+$' | tr '\n' ' ')"

{
  for dir in "$src"/*/ "$src"/*/*/; do
    [ -d "$dir" ] && echo "DIR ${dir#"$src"/}"
  done
  find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sed "s|^$src/|FILE |"
  grep -rEn '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^">]+[">]' --include='*.h' --include='*.cpp' "$src" \
    | sed "s|^$src/|INCLUDE |"
} | awk -v table="$table" -v widgetHeaders="QtWidgets $widgetHeaders" '
function ownerOf(path,    best, f) {
  best = ""
  for (f in row)
    if ((path == f || index(path, f "/") == 1) && length(f) > length(best)) best = f
  return best
}
function fail(message) { print message; failed = 1 }
BEGIN {
  n = split(widgetHeaders, names, " ")
  for (i = 1; i <= n; i++) widgetHeader[names[i]] = 1
  while ((getline line < table) > 0) {
    if (line !~ /^[0-9]/) continue
    n = split(line, field, /[ \t]+/)
    folder = field[2]
    row[folder] = field[1] + 0; windows[folder] = field[3]; order[++count] = folder
    uses[folder] = ""
    for (i = 4; i <= n; i++) uses[folder] = uses[folder] " " field[i]
    uses[folder] = uses[folder] " "
  }
  close(table)
  if (count == 0) { print table ": no rows"; exit 2 }
  # The table itself: named folders exist, lie on no higher row, and a use on the same row
  # names no folder of that row in turn (so the table has no circle).
  for (k = 1; k <= count; k++) {
    folder = order[k]
    if (uses[folder] == " below " || uses[folder] == " - ") continue
    m = split(uses[folder], named, " ")
    for (i = 1; i <= m; i++) {
      used = named[i]
      if (!(used in row)) fail(table ": " folder " uses " used ", which has no row")
      else if (row[used] > row[folder]) fail(table ": " folder " (row " row[folder] ") uses " used " on the higher row " row[used])
      else if (row[used] == row[folder] && uses[used] != " below " && uses[used] != " - ") {
        p = split(uses[used], again, " ")
        for (j = 1; j <= p; j++)
          if (again[j] in row && row[again[j]] == row[used])
            fail(table ": " folder " and " used " use folders of their own row " row[folder] " in a chain")
      }
    }
  }
}
function mayUse(folder, used) {
  if (used == folder) return 1
  if (uses[folder] == " below ") return row[used] < row[folder]
  return index(uses[folder], " " used " ") > 0
}
$1 == "FILE" {
  path = substr($0, 6)
  if (ownerOf(path) == "") {
    dir = path; sub(/\/[^\/]*$/, "", dir)
    if (!(dir in reportedDir)) { reportedDir[dir] = 1; fail("src/" dir ": folder without a row in " table) }
  }
  next
}
$1 == "DIR" { sub(/\/$/, "", $2); topDir[$2] = 1; next }
$1 == "INCLUDE" {
  rest = substr($0, 9)
  file = rest; sub(/:.*/, "", file)
  lineNo = rest; sub(/^[^:]*:/, "", lineNo); sub(/:.*/, "", lineNo)
  text = rest; sub(/^[^:]*:[^:]*:/, "", text)
  header = text; sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]*/, "", header)
  quoted = substr(header, 1, 1) == "\""
  header = substr(header, 2); sub(/[">].*$/, "", header)
  from = ownerOf(file)
  if (from == "") next
  where = "src/" file ":" lineNo
  if (!quoted) {
    module = header; sub(/\/.*/, "", module)
    if (windows[from] == "no" && (header in widgetHeader || module == "QtWidgets"))
      fail(where ": " from "/ has no windows (row " row[from] "), but includes <" header ">")
    next
  }
  if (header !~ /\//) next
  to = ownerOf(header)
  if (to == "") {
    top = header; sub(/\/.*/, "", top)
    if (top in topDir) fail(where ": includes \"" header "\", in a folder without a row in " table)
    next
  }
  if (!mayUse(from, to))
    fail(where ": " from "/ (row " row[from] ") may not include " to "/ (row " row[to] "): \"" header "\"" \
      (uses[from] == " below " ? "" : "; its row names only" uses[from]))
  else if (windows[from] == "no" && windows[to] == "yes")
    fail(where ": " from "/ has no windows (row " row[from] "), but includes \"" header "\" of " to "/, which has")
  if (header == "shell/main_form.h" && from != "shell")
    fail(where ": only shell/ includes shell/main_form.h; use doors/main_window_calls.h")
}
END {
  if (failed) { print "layers broken: see " table " and docs/architecture.md"; exit 1 }
  print "layers hold"
}'
