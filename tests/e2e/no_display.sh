#!/usr/bin/env bash
# The program started where there is no display: it says so in its own words,
# with the reason in English for logs, and ends with exit status 1 instead of
# Qt's abort. Once with no display named at all, once with an X display that
# no server answers, once with a Wayland display that no compositor answers.
#
#     no_display.sh PROGRAM
set -euo pipefail
export LC_ALL=C.UTF-8

program=${1:?usage: no_display.sh PROGRAM}
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-nodisplay.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "no_display: FAIL: $*" >&2
    echo "--- its error output:" >&2
    cat "$work/err" >&2
    exit 1
}

# A display number that no X server of this machine has.
free_display=
for n in $(seq 90 199); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then
        free_display=:$n
        break
    fi
done
[[ -n $free_display ]] || { echo "no_display: no free display number"; exit 1; }

check() {
    local case=$1 reason=$2
    shift 2
    local status=0
    timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" "$program" \
        >"$work/out" 2>"$work/err" </dev/null || status=$?
    ((status == 1)) || fail "$case: exit status $status, not 1"
    grep -q '^画面に接続できません。' "$work/err" || fail "$case: no message of its own"
    grep -q "^quorvane: cannot connect to a display: .*$reason" "$work/err" \
        || fail "$case: the reason \"$reason\" is not given"
    ! grep -qi 'reinstalling the application' "$work/err" || fail "$case: Qt's advice is shown"
    [[ ! -s $work/out ]] || fail "$case: it wrote to its standard output"
    echo "no_display: $case: ok"
}

check "no display named" "neither DISPLAY nor WAYLAND_DISPLAY is set"
check "an X display with no server" "could not connect to display $free_display" \
    DISPLAY="$free_display"
# Where Qt's Wayland platform is not installed, Qt says that instead.
check "a Wayland display with no compositor" "wayland" \
    QT_QPA_PLATFORM=wayland XDG_RUNTIME_DIR="$work" WAYLAND_DISPLAY=wayland-none
