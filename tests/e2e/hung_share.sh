#!/usr/bin/env bash
# The real program and a share whose server has stopped answering, driven
# from outside through the X server: the tests' FUSE filesystem, on which
# every read of one file hangs. Ctrl+R and the file's name typed into the open
# dialog: the progress shows, and Esc cancels it though the read still hangs;
# the window answers (a source typed, "実行", Ctrl+S into a file of the real
# disk, whose bytes are checked). The same file again, and Ctrl+Q while its
# read hangs: the program ends, with status 0, before the share answers.
#
#     hung_share.sh PROGRAM FAULTFS
#
# Runs on $DISPLAY, or on an Xvfb of its own when no display is set; skipped
# (exit 77) where there is no display, no /dev/fuse or no FUSE filesystem.
set -euo pipefail
export LC_ALL=C.UTF-8

program=${1:?usage: hung_share.sh PROGRAM FAULTFS}
faultfs=${2:?usage: hung_share.sh PROGRAM FAULTFS}
main_title='Quorvane'
save_title='名前をつけて保存' # the save dialog, titled by its command

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-hung.XXXXXX")
source "$(dirname "${BASH_SOURCE[0]}")/driving.sh"
fs_pid=''

# The share answers, then goes.
on_exit() {
    if [[ -n $fs_pid ]] && kill -0 "$fs_pid" 2>/dev/null; then
        kill -USR1 "$fs_pid" 2>/dev/null || true
        for _ in $(seq 50); do umount "$work/share" 2>/dev/null && break; sleep 0.1; done
        for _ in $(seq 50); do kill -0 "$fs_pid" 2>/dev/null || break; sleep 0.1; done
        if kill -0 "$fs_pid" 2>/dev/null; then
            umount -l "$work/share" 2>/dev/null || true
            kill -KILL "$fs_pid" 2>/dev/null || true
        fi
    fi
}

# A window of the program that is not the main window: a dialog.
dialog_window() {
    xdotool search --all --onlyvisible --pid "$pid" --name '' 2>/dev/null | grep -vx "$main" \
        | awk 'NR == 1' || true
}
has_dialog() { [[ -n $(dialog_window) ]]; }
lacks_dialog() { [[ -z $(dialog_window) ]]; }
# The progress dialog has the main window's title: the other window of it.
progress_window() { windows_titled "$main_title" | grep -vx "$main" | awk 'NR == 1' || true; }
has_progress() { [[ -n $(progress_window) ]]; }
lacks_progress() { [[ -z $(progress_window) ]]; }

need_tools xdotool
[[ -x $program ]] || fail "no program at $program"
if [[ ! -x $faultfs ]]; then
    echo "e2e: SKIPPED: no FUSE filesystem at $faultfs"
    exit 77
fi
if [[ ! -r /dev/fuse || ! -w /dev/fuse ]]; then
    echo "e2e: SKIPPED: no /dev/fuse here"
    exit 77
fi
program=$(realpath "$program")

use_display

log "the share: reads of hung.txt hang until it answers"
mkdir -p "$work/backing" "$work/share" "$work/saved"
printf 'from the share\r\n' >"$work/backing/hung.txt"
ASAN_OPTIONS=detect_leaks=0 "$faultfs" "$work/backing" "$work/share" --hang-read=hung.txt \
    >"$work/faultfs.log" 2>&1 &
fs_pid=$!
mounted() { grep -q " $work/share fuse" /proc/mounts; }
wait_until "mounted share" mounted
hung=$work/share/hung.txt
saved=$work/saved/result.htm

start_program

wait_until "window \"$main_title\"" has_window "$main_title"
main=$(window_titled "$main_title")
focus "$main"

log "Ctrl+R, the file on the share: the progress shows, and Esc cancels it"
keys ctrl+r
wait_until "the open dialog" has_dialog
focus "$(dialog_window)"
type_text "$hung"
keys Return
wait_until "the progress of the load" has_progress
focus "$(progress_window)"
keys Escape
wait_until "the progress to go" lacks_progress

log "the window answers while the read hangs: abc, 実行, Ctrl+S into $saved"
focus "$main"
type_text abc
# Tab from the source box passes the result box to 実行, which space presses.
keys Tab Tab space
keys ctrl+s
wait_until "window \"$save_title\"" has_window "$save_title"
focus "$(window_titled "$save_title")"
type_text "$saved"
keys Return
wait_until "closing of \"$save_title\"" lacks_window "$save_title"
wait_until "saved file $saved" test -s "$saved"
expected=$(printf '<html>\r\n%s\r\n</html>\r\n' \
    '<font color=#000000>a</font><font color=#808080>b</font><font color=#FFFFFF>c</font>')
[[ $(cat "$saved") == "$expected" ]] || fail "the saved file is not the result: $(od -c "$saved")"

log "the same file again, and Ctrl+Q while its read hangs: the program ends"
focus "$main"
keys ctrl+r
wait_until "the open dialog" has_dialog
focus "$(dialog_window)"
# It starts on the file saved last: the name is typed over it.
keys ctrl+a
type_text "$hung"
keys Return
wait_until "the progress of the load" has_progress
focus "$(progress_window)"
quit_by_ctrl_q " while a read hangs"
kill -0 "$fs_pid" 2>/dev/null || fail "the share went away before the program ended"
log "passed"
