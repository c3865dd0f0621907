#!/bin/sh
# Installed as /usr/bin/parlomax-line by the package: the line console of the program the
# menu starts, whose program folder is the user's (see parlomax_launcher.sh), unless the
# caller names another.
set -u
shipped="$(dirname "$(readlink -f "$0")")/../lib/parlomax"
for argument in "$@"; do
    if [ "$argument" = "--program-folder" ]; then exec "$shipped/parlomax-line" "$@"; fi
done
exec "$shipped/parlomax-line" --program-folder "${XDG_DATA_HOME:-$HOME/.local/share}/parlomax" "$@"
