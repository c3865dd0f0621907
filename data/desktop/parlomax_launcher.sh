#!/bin/sh
# Installed as /usr/bin/parlomax by the package. Starts the packaged program on a program
# folder of the user's own, since the shipped folder is read-only and the program writes
# beside its files. Every shipped item appears in the user's folder as a link; the folders
# the program writes into are real folders holding links to their shipped children. Nothing
# already there is touched, so what the user wrote stays and a newer package's new files
# appear at the next start.
set -u
# Beside the launcher's own resolved path, so an unpacked package runs where it lies.
shipped="$(dirname "$(readlink -f "$0")")/../lib/parlomax"
shipped="$(cd "$shipped" && pwd -P)" || exit 1
folder="${XDG_DATA_HOME:-$HOME/.local/share}/parlomax"

# Links $2 to $1 unless the name is taken (a dangling link counts: it is the user's).
link_missing() {
    [ -e "$2" ] || [ -L "$2" ] || ln -s "$1" "$2"
}

if [ -d "$folder" ] || mkdir -p -m 0700 "$folder"; then
    for item in "$shipped"/*; do
        name="${item##*/}"
        case "$name" in
        parlomax | parlomax-line) ;;
        # The shipped folders the program writes into: a new one joins this list.
        uservox | scripts)
            [ -d "$folder/$name" ] || mkdir "$folder/$name" || continue
            for child in "$item"/*; do
                if [ -e "$child" ]; then link_missing "$child" "$folder/$name/${child##*/}"; fi
            done
            ;;
        *) if [ -e "$item" ]; then link_missing "$item" "$folder/$name"; fi ;;
        esac
    done
fi
# A folder that cannot be made is reported by the program itself, in a window.
exec "$shipped/parlomax" --program-folder "$folder" "$@"
