# What the end-to-end tests that drive the real program through the X server
# share; each sources it after setting program and work (a folder of its
# own), and key_delay where it types faster. It may define on_exit, which
# runs once the program is stopped and before the display goes, to take
# down what it set up, and its own stop_program. The program's output is
# kept in $work/program.log; on a failure the folder is kept.

# Every wait gives up after this many seconds; a sanitizer build on a busy
# machine is slow, and a step that works takes well under one second.
step_timeout=${QUORVANE_E2E_STEP_TIMEOUT:-30}
key_delay=${key_delay:-40} # milliseconds between key presses
pid=''        # what was started
window_pid='' # the program, whose windows carry its pid, where it is not pid
xvfb_pid=''

# The process whose windows are the program's.
program_pid() { echo "${window_pid:-$pid}"; }

log() { echo "e2e: $*"; }

diagnose() {
    if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
        echo "the program's threads:" >&2
        ps -L -o tid,stat,wchan:32,comm -p "$(program_pid)" >&2 || true
        echo "the program's visible windows:" >&2
        local w
        for w in $(xdotool search --all --onlyvisible --pid "$(program_pid)" --name '' \
                       2>/dev/null); do
            echo "  $w \"$(xdotool getwindowname "$w")\"" >&2
        done
    fi
    if [[ -s $work/program.log ]]; then
        echo "the program's output:" >&2
        sed 's/^/  /' "$work/program.log" >&2
    fi
}

fail() {
    echo "e2e: FAIL: $*" >&2
    diagnose
    exit 1
}

# Ends the program where it still runs: asked first, then killed.
stop_program() {
    if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
    fi
}

cleanup() {
    local status=$?
    trap - EXIT
    stop_program
    if declare -F on_exit >/dev/null; then
        on_exit
    fi
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    if ((status == 0 || status == 77)); then
        rm -rf "$work"
    else
        echo "e2e: files kept in $work" >&2
    fi
    exit "$status"
}
trap cleanup EXIT

# Fails unless every tool named is installed.
need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null \
            || fail "$tool is missing: bash scripts/setup.sh test installs it"
    done
}

program_running() { [[ -z $pid ]] || kill -0 "$pid" 2>/dev/null; }

# Polls until the command succeeds; fails after the step timeout, or at once
# when the program has ended.
wait_until() {
    local what=$1
    shift
    local deadline=$((SECONDS + step_timeout))
    until "$@"; do
        program_running || fail "the program ended while waiting for $what"
        ((SECONDS < deadline)) || fail "no $what after ${step_timeout} s"
        sleep 0.1
    done
}

# Runs on $DISPLAY, or on an Xvfb of its own when no display is set; skips
# the test (exit 77) when there is neither.
use_display() {
    [[ -n ${DISPLAY:-} ]] && return 0
    if ! command -v Xvfb >/dev/null; then
        echo "e2e: SKIPPED: no display is set and Xvfb is not installed"
        exit 77
    fi
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" \
        >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    wait_until "display number from Xvfb" test -s "$work/display"
    DISPLAY=:$(<"$work/display")
    export DISPLAY
    log "started Xvfb on $DISPLAY"
}

# Starts the program, or, with arguments, the program under them (strace and
# its options). Whatever it might write goes to folders of the test's own,
# not the user's; input methods of the desktop stay out, and so does its
# platform theme: the file dialogs the tests drive are Qt's own, which the
# program shows where the desktop offers no file chooser of its own.
start_program() {
    mkdir -p "$work/config" "$work/cache" "$work/data" "$work/runtime"
    chmod 700 "$work/runtime"
    local -a bus=()
    local leaks=${ASAN_OPTIONS:-}
    if (($#)); then
        # LeakSanitizer stops the threads with ptrace, which strace holds; no
        # session bus, and none started for it (dbus-launch), which strace
        # would follow and wait for.
        leaks="${leaks:+$leaks:}detect_leaks=0"
        bus=(DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus")
    fi
    (
        cd "$work"
        unset QT_IM_MODULE XMODIFIERS
        [[ -z $leaks ]] || export ASAN_OPTIONS=$leaks
        exec "$@" env QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=generic QT_ACCESSIBILITY=0 \
            "${bus[@]}" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
            XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" "$program"
    ) >"$work/program.log" 2>&1 &
    pid=$!
    window_pid=''
    if (($#)); then
        wait_until "the program under $1" \
            eval 'window_pid=$(pgrep -P "$pid" | head -1); [[ -n $window_pid ]]'
    fi
}

# Ctrl+Q, in the window that has the keyboard, ends the program with status 0
# within the step timeout; what says when (", while …") for the failure.
quit_by_ctrl_q() {
    local when=${1:-}
    keys ctrl+q
    local deadline=$((SECONDS + step_timeout))
    while kill -0 "$pid" 2>/dev/null; do
        ((SECONDS < deadline)) || fail "the program did not end after Ctrl+Q$when"
        sleep 0.1
    done
    local status=0
    wait "$pid" || status=$?
    pid=''
    ((status == 0)) || fail "the program ended with status $status"
}

# The program's visible windows of exactly this title; the first of them.
windows_titled() {
    xdotool search --all --onlyvisible --pid "$(program_pid)" --name "^$1\$" 2>/dev/null || true
}
window_titled() { windows_titled "$1" | awk 'NR == 1'; }
has_window() { [[ -n $(window_titled "$1") ]]; }
lacks_window() { [[ -z $(window_titled "$1") ]]; }

# Gives the window the keyboard, as a click on it would: there may be no
# window manager to do that.
focus() {
    timeout "$step_timeout" xdotool windowfocus --sync "$1" \
        || fail "window $1 did not take the keyboard focus"
}
# Waits for the window of this title and gives it the keyboard.
focus_window() {
    wait_until "window \"$1\"" has_window "$1"
    timeout "$step_timeout" xdotool windowfocus --sync "$(window_titled "$1")" \
        || fail "window \"$1\" did not take the keyboard focus"
}

keys() { xdotool key --delay "$key_delay" "$@"; }
type_text() { xdotool type --delay "$key_delay" -- "$1"; }
