#!/bin/sh
# The compiler launcher of every layer's library: runs the compile, then holds
# each file that the compiler read for it against the layers that the
# library links (layerincludes.cmake). A header of a layer that the library
# does not link fails the compile however its include spells the path:
# "../ui/design.h", "files/../ui/design.h" or an absolute one.
#
#     layerincludes.sh CMAKE SCRIPT TARGET SEES SOURCE_DIR BINARY_DIR -- COMPILER ARGS...
#
# SEES is the folders, comma-separated, of the layers whose headers TARGET
# may read: its own first, then those of the layers it links. What follows -- may begin with another
# launcher (ccache), as CMAKE_CXX_COMPILER_LAUNCHER gives it.
set -u
cmake=$1 script=$2 target=$3 sees=$4 source_dir=$5 binary_dir=$6
shift 6
[ "${1:-}" = -- ] && shift

"$@" || exit

depfile=
object=
compiles=false
previous=
for argument do
    case $previous in
    -MF) depfile=$argument ;;
    -o) object=$argument ;;
    esac
    [ "$argument" = -c ] && compiles=true
    previous=$argument
done
if [ -z "$depfile" ]; then
    # Preprocessing alone, or assembling, makes nothing that links.
    $compiles || exit 0
    echo "$target: no dependency file (-MF) from the compiler, so the layers cannot be checked" >&2
    rm -f "$object"
    exit 1
fi
if ! "$cmake" -DDEPFILE="$depfile" -DTARGET="$target" -DSEES="$sees" \
        -DSOURCE_DIR="$source_dir" -DBINARY_DIR="$binary_dir" -P "$script"; then
    # Nothing that the build would take for done.
    rm -f "$object" "$depfile"
    exit 1
fi
