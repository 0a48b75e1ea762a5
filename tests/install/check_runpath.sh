#!/usr/bin/env bash
# Fails when any program or library below the given folders names a folder to
# load libraries from that is empty or relative: the dynamic loader reads
# either against the folder the program is started from, so a library placed
# there would run as the user.
#
#     check_runpath.sh FOLDER...
set -euo pipefail
export LC_ALL=C

bad=0
checked=0
while IFS= read -r -d '' file; do
    head -c 4 "$file" 2>/dev/null | grep -q $'^\x7fELF' || continue
    checked=$((checked + 1))
    paths=$(readelf -d "$file" 2>/dev/null | sed -nE 's/.*\((RUNPATH|RPATH)\).*\[(.*)\]$/\2/p')
    [[ -n $paths ]] || continue
    # Every entry absolute, or relative to the file's own folder.
    IFS=: read -r -a entries <<<"$paths:"
    for entry in "${entries[@]}"; do
        if [[ $entry != /* && $entry != '$ORIGIN'* ]]; then
            echo "runpath: $file looks for libraries in '$entry' (all of it: [$paths])" >&2
            bad=1
            break
        fi
    done
done < <(find "$@" -type f \( -perm -u+x -o -name '*.so*' \) -print0)

if ((checked == 0)); then
    echo "runpath: no programs found below $*" >&2
    exit 1
fi
((bad == 0)) && echo "runpath: $checked programs and libraries, none looks in the current folder"
exit "$bad"
