#!/usr/bin/env bash
# Builds one edition of the program, installs a complete program folder and starts it there.
# Usage: scripts/run.sh [--edition N] [PROGRAM_FOLDER]
#   N 1 to 11 (default 2); PROGRAM_FOLDER defaults to ~/parlomax for edition 2 and to
#   ~/parlomax-edition-N for the others, since a folder keeps the lines of the edition
#   that first ran in it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

usage() {
  cat >&2 <<'TEXT'
usage: scripts/run.sh [--edition N] [PROGRAM_FOLDER]
editions:
   1  Workstation                            (voice modem lines)
   2  Parlomax Pro for Dialogic Boards       (board lines; the default)
   3  Voice & Fax                            (voice modem lines)
   4  Parlomax Pro For Voice/Fax Modems      (voice modem lines)
   5  Fax                                    (voice modem lines)
   6  VideoPhone                             (IP lines with video)
   7  IP Phone                               (IP lines)
   8  Parlomax IP H323 Edition               (voice modem lines)
   9  Fax Server                             (voice modem lines)
  10  Parlomax Pro for ISDN Boards           (ISDN lines)
  11  AnswerPhone                            (voice modem lines)
TEXT
  exit 2
}

edition=2
folder=""
while [ $# -gt 0 ]; do
  case "$1" in
    --edition) [ $# -ge 2 ] || usage; edition="$2"; shift 2 ;;
    -h|--help) usage ;;
    -*) usage ;;
    *) [ -z "$folder" ] || usage; folder="$1"; shift ;;
  esac
done
[[ "$edition" =~ ^([1-9]|1[01])$ ]] || usage
if [ -z "$folder" ]; then
  if [ "$edition" = 2 ]; then folder="$HOME/parlomax"; else folder="$HOME/parlomax-edition-$edition"; fi
fi

# The folder, or the nearest folder above it that exists (the install makes the rest), must take
# new files: the install would otherwise stop half-way in CMake's words, after the long build,
# before the program could say why.
writable_place() {
  local path="$1"
  while [ ! -e "$path" ] && [ "$path" != / ]; do path="$(dirname "$path")"; done
  [ -d "$path" ] && [ -w "$path" ] && [ -x "$path" ]
}
if ! writable_place "$folder"; then
  echo "run.sh: The program folder $folder cannot be written." >&2
  exit 1
fi

build="$(bash "$root/scripts/build-release.sh" "$edition")"
cmake --install "$build" --prefix "$folder"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
cd "$folder"
exec "$folder/parlomax"
