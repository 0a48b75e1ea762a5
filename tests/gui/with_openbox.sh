#!/usr/bin/env bash
# Runs a test program under a real window manager: openbox, on an Xvfb server
# of its own. The other X tests share one server and expect no window manager,
# which would change how their windows are activated and focused.
#
#     with_openbox.sh PROGRAM [ARGUMENTS...]
#
# The screen is 1280 x 1024 unless QUORVANE_SCREEN gives another (1024x768).
#
# Skipped (exit 77) when Xvfb, openbox or xprop is missing (bash
# scripts/setup.sh test installs them).
set -euo pipefail

for tool in Xvfb openbox xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "with_openbox: SKIPPED: $tool is not installed"
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-wm.XXXXXX")
xvfb_pid=''
wm_pid=''
cleanup() {
    local status=$?
    # Either may have ended already; the log below says why.
    [[ -z $wm_pid ]] || kill "$wm_pid" 2>/dev/null || true
    [[ -z $xvfb_pid ]] || kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    if ((status != 0 && status != 77)); then
        echo "with_openbox: the window manager's output:" >&2
        cat "$work/openbox.log" >&2 || true
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

# Polls for up to 30 seconds until the command succeeds.
wait_for() {
    local what=$1
    shift
    for _ in $(seq 300); do
        "$@" && return 0
        sleep 0.1
    done
    echo "with_openbox: no $what after 30 s" >&2
    return 1
}

Xvfb -displayfd 3 -screen 0 "${QUORVANE_SCREEN:-1280x1024}x24" -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for "display number from Xvfb" test -s "$work/display"
export DISPLAY=:$(<"$work/display")

# Its log and settings go to the test's folders, not the user's.
XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" \
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
# It manages windows once it names itself on the root window.
wm_running() {
    kill -0 "$wm_pid" 2>/dev/null || { echo "with_openbox: openbox ended" >&2; exit 1; }
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}
wait_for "window manager" wm_running

status=0
QT_QPA_PLATFORM=xcb "$@" || status=$?
exit "$status"
