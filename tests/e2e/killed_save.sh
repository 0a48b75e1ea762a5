#!/usr/bin/env bash
# The real program killed at every stage of a save that writes a file in
# place (the file has a second hard link), then started again to load the
# file and save it once more, all driven from outside through the X server as
# a user drives it:
#
# 1. An uninterrupted save lists the stages: every system call of the save
#    that touches the file, its folder or the names beside it and changes
#    something (the lock, the copy's name, each sync, the room reserved, each
#    write, the truncation, the copy's removal), as strace sees them.
# 2. For each stage, the program loads a source, converts it and saves over
#    the file, and strace kills it (SIGKILL) on entering that stage's call.
#    The old content must then be whole: in the file, or in the copy beside.
# 3. The program is started again and loads the file. Where a copy is beside
#    it, the program asks (a box over the main window) and Enter loads the
#    copy, which the source box must then hold (read back through the
#    clipboard with xclip). The source is loaded again, converted and saved
#    over the file: the save must succeed, keep the copy as it was and say so
#    (a second box), and leave no other file.
#
# On a small disk as well (a tmpfs of 1 MiB, as root), filled so that the
# second save finds no room for its own copy: that save must fail with a
# message and leave the file and the kept copy as they were.
#
#     killed_save.sh PROGRAM
#
# Runs on $DISPLAY, or on an Xvfb of its own when no display is set; skipped
# (exit 77) where there is neither, or no strace, xdotool or xclip.
set -euo pipefail
export LC_ALL=C.UTF-8

program=${1:?usage: killed_save.sh PROGRAM}
key_delay=20 # milliseconds between key presses

main_title='Quorvane'
open_title='読み込み' # the file dialogs, titled by their commands
save_title='名前をつけて保存'

work=$(mktemp -d "${TMPDIR:-/tmp}/qk.XXXXXX")
source "$(dirname "${BASH_SOURCE[0]}")/driving.sh"
main=''
mounted=''

# Killed at once: strace, told to end, would leave the program running.
stop_program() {
    if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    pid=''
}
on_exit() {
    [[ -z $mounted ]] || umount "$mounted" 2>/dev/null || umount -l "$mounted" 2>/dev/null || true
}

# A message box has the main window's title: it is the other window of it.
message_box() { windows_titled "$main_title" | grep -vx "$main" | awk 'NR == 1'; }
has_message_box() { [[ -n $(message_box) ]]; }

# Starts the program, under strace when more arguments are given (strace
# and its options), and waits for its main window to take the keyboard.
start_and_focus() {
    start_program "$@"
    focus_window "$main_title"
    main=$(window_titled "$main_title")
}

# Through the real file dialogs: the full path typed into the name field.
# With a third argument the program is to end in what follows: the dialog is
# not waited for.
choose_file() {
    focus_window "$1"
    type_text "$2"
    keys Return
    [[ -n ${3:-} ]] || wait_until "closing of \"$1\"" lacks_window "$1"
}

load_file() {
    focus_window "$main_title"
    keys ctrl+r
    choose_file "$open_title" "$1"
}

# A click at a place in the main window, as x y from its top left corner, or
# from its right and bottom edges where negative.
click_at() {
    focus_window "$main_title"
    local WIDTH HEIGHT X Y SCREEN
    eval "$(xdotool getwindowgeometry --shell "$main")"
    local x=$1 y=$2
    ((x >= 0)) || x=$((WIDTH + x))
    ((y >= 0)) || y=$((HEIGHT + y))
    # Not --sync, which waits for a move and so hangs where the pointer is already.
    xdotool mousemove --window "$main" "$x" "$y" click 1
}

# Whether the source box holds the text of the file, as another program
# reads it from the clipboard once the box has copied it all (a box's copy
# ends its lines with LF). The click puts the focus in the box, whose top
# left is at 14, 39 below the menu bar.
box_holds() {
    click_at 40 100
    keys ctrl+a ctrl+c
    sleep 0.1
    timeout "$step_timeout" xclip -o -selection clipboard >"$work/source-box.txt" 2>/dev/null || return 1
    cmp -s "$1" "$work/source-box.txt"
}

# 実行, clicked at its place: centred, its bottom 11 pixels above the window's.
convert() { click_at "$(($(xdotool getwindowgeometry --shell "$main" | sed -n 's/^WIDTH=//p') / 2))" -22; }

save_as() {
    focus_window "$main_title"
    keys ctrl+s
    choose_file "$save_title" "$@"
}

# Waits for a message box over the main window and closes it with Enter.
answer_box() {
    wait_until "$1" has_message_box
    timeout "$step_timeout" xdotool windowfocus --sync "$(message_box)" \
        || fail "the box did not take the keyboard focus"
    keys Return
    wait_until "closing of the box" eval '! has_message_box'
}

quit_program() {
    focus_window "$main_title"
    quit_by_ctrl_q
}

for tool in xdotool xclip strace; do
    if ! command -v "$tool" >/dev/null; then
        echo "killed_save: SKIPPED: $tool is missing (bash scripts/setup.sh test installs it)"
        exit 77
    fi
done
[[ -x $program ]] || fail "no program at $program"
program=$(realpath "$program")
use_display

# The source: 150 letters on one line, converted one colour a letter.
source_file=$work/s.txt
printf '%s\n' "$(printf 'abcdefghijklmno%.0s' $(seq 10))" >"$source_file"

# The stages of a save that writes $1/page.htm in place: one line "CALL N" for
# each, the Nth call of that name among those strace is told to watch.
watched=flock,linkat,fsync,fdatasync,fallocate,pwrite64,ftruncate,fchmod,fsetxattr,unlink,rename,renameat2
companions() {
    local folder=$1
    printf -- '-P\n%s\n' "$folder" "$folder/page.htm" "$folder/.page.htm.quorvane-backup" \
        "$folder/.page.htm.quorvane-new"
}

# The old file and its second link, in the folder $1.
old_content() { for i in $(seq 100); do echo "old line $i"; done; }
set_up_file() {
    find "$1" -mindepth 1 -delete
    old_content >"$1/page.htm"
    ln "$1/page.htm" "$1/second.htm"
}

listing() { (cd "$1" && LC_ALL=C ls -A | tr '\n' ' '); }

# One run of the first program: the source loaded, converted, saved over the
# file; under strace with the given options. With "killed" first, the save
# is the program's end.
save_once() {
    local killed=''
    [[ $1 != killed ]] || { killed=yes; shift; }
    local folder=$1
    shift
    start_and_focus strace -f -qq -e signal=none "$@"
    load_file "$source_file"
    wait_until "the source in the source box" box_holds "$source_file"
    convert
    save_as "$folder/page.htm" $killed
}

# Runs the stages in the folder $1; with a second argument, the disk is
# filled after each kill but for that many KiB, so that the next save finds
# no room for its copy.
run_stages() {
    local folder=$1 room=${2:-}
    local -a paths
    mapfile -t paths < <(companions "$folder")

    log "an uninterrupted save in $folder, its stages listed"
    set_up_file "$folder"
    save_once "$folder" -o "$work/stages.log" -e trace="$watched" "${paths[@]}"
    wait_until "the saved file" grep -q '</html>' "$folder/page.htm"
    quit_program
    cp "$folder/page.htm" "$work/expected.htm"
    [[ $(listing "$folder") == "page.htm second.htm " ]] \
        || fail "the save left: $(listing "$folder")"
    local -a stages
    # "PID call(arguments) = result", or split in two where threads met.
    mapfile -t stages < <(awk '!/resumed>/ { sub(/^[0-9]+ +/, ""); sub(/\(.*/, ""); print }' \
                              "$work/stages.log" | awk '{ n[$0]++; print $0, n[$0] }')
    ((${#stages[@]} >= 8)) || fail "only ${#stages[@]} stages seen: ${stages[*]}"
    log "stages: ${stages[*]}"

    local stage call nth copy=$folder/.page.htm.quorvane-backup
    for stage in "${stages[@]}"; do
        read -r call nth <<<"$stage"
        log "killed on entering $call ($nth)"
        set_up_file "$folder"
        save_once killed "$folder" -o /dev/null -e trace="$watched" \
            -e inject="$call:signal=KILL:when=$nth" "${paths[@]}"
        local deadline=$((SECONDS + step_timeout))
        while kill -0 "$pid" 2>/dev/null; do
            ((SECONDS < deadline)) || fail "the program was not killed at $call ($nth)"
            sleep 0.05
        done
        wait "$pid" 2>/dev/null || true
        pid=''

        local kept=no
        if [[ -e $copy ]]; then
            cmp -s <(old_content) "$copy" || fail "at $call ($nth) the copy is not the old content"
            kept=yes
        else
            cmp -s <(old_content) "$folder/page.htm" \
                || fail "at $call ($nth) the file is not whole and there is no copy"
        fi
        [[ $(ls -A "$folder" | grep -c quorvane-backup) -le 1 ]] \
            || fail "at $call ($nth) more than one copy: $(listing "$folder")"
        if [[ -n $room ]]; then
            local free
            free=$(df -k --output=avail "$folder" | tail -1)
            ((free > room)) && fallocate -l $(((free - room) * 1024)) "$folder/filler"
        fi

        cp "$folder/page.htm" "$work/before.htm"
        start_and_focus
        load_file "$folder/page.htm"
        if [[ $kept == yes ]]; then
            # The question; Enter loads the copy.
            answer_box "the question about the copy"
            old_content >"$work/old.txt"
            wait_until "the copy in the source box" box_holds "$work/old.txt"
        fi
        load_file "$source_file"
        wait_until "the source in the source box" box_holds "$source_file"
        convert
        save_as "$folder/page.htm"
        if [[ -n $room ]]; then
            answer_box "the message about the full disk"
            cmp -s "$work/before.htm" "$folder/page.htm" \
                || fail "at $call ($nth) the failed save changed the file"
            [[ $kept == no ]] || cmp -s <(old_content) "$copy" \
                || fail "at $call ($nth) the failed save changed the copy"
            rm -f "$folder/filler"
            save_as "$folder/page.htm"
        fi
        # The save says where the copy it kept is.
        [[ $kept == no ]] || answer_box "the message about the kept copy"
        quit_program
        cmp -s "$work/expected.htm" "$folder/page.htm" \
            || fail "at $call ($nth) the second save did not write the file"
        local expected="page.htm second.htm "
        if [[ $kept == yes ]]; then
            cmp -s <(old_content) "$copy" || fail "at $call ($nth) the second save changed the copy"
            expected=".page.htm.quorvane-backup $expected"
        fi
        [[ $(listing "$folder") == "$expected" ]] \
            || fail "at $call ($nth) the second save left: $(listing "$folder")"
    done
}

mkdir -p "$work/saved"
run_stages "$work/saved"

if [[ $(id -u) -eq 0 ]]; then
    mkdir -p "$work/small"
    if mount -t tmpfs -o size=1m tmpfs "$work/small" 2>/dev/null; then
        mounted=$work/small
        run_stages "$work/small" 4
        umount "$work/small"
        mounted=''
    else
        log "no tmpfs can be mounted here: the small disk is left out"
    fi
else
    log "not root: the small disk is left out"
fi
log "passed"
