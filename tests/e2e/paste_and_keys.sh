#!/usr/bin/env bash
# The real program, driven only from outside through the X server, where the
# behaviour lives between programs: the clipboard owned by another program,
# xclip, that serves one request and goes (as one-shot copy tools do), pasted
# with Ctrl+V into ■ 元文字列 and with 編集 by its access keys into 色１, read
# back with the program's own copy through xclip; a flood of hex digits
# pasted into 色２, kept to what the field reads; the preview opened with
# Ctrl+Shift+V and closed with Ctrl+W and with Escape.
#
#     paste_and_keys.sh PROGRAM
#
# Runs on $DISPLAY, or on an Xvfb of its own when no display is set; skipped
# (exit 77) only when there is neither. Needs xdotool and xclip
# (bash scripts/setup.sh test installs them).
set -euo pipefail
export LC_ALL=C.UTF-8

program=${1:?usage: paste_and_keys.sh PROGRAM}
main_title='Quorvane'
preview_title='Quorvane プレヴュー'

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-e2e.XXXXXX")
source "$(dirname "${BASH_SOURCE[0]}")/driving.sh"

# An xclip still waiting goes once another program owns the clipboard.
owners=()
pkill_owner() {
    local o
    for o in "${owners[@]}"; do kill "$o" 2>/dev/null || true; done
    owners=()
}
on_exit() { pkill_owner; }

# Another program owns the clipboard with this text, for one request.
own_clipboard_once() {
    printf '%s' "$1" | xclip -quiet -selection clipboard -loops 1 -i >/dev/null 2>&1 &
    owners+=($!)
    # It owns it once it answers the list of its targets, which costs no paste.
    wait_until "xclip owning the clipboard" eval \
        "xclip -selection clipboard -o -t TARGETS 2>/dev/null | grep -q UTF8_STRING"
}

# What the program copies, read as another program reads it.
copied() { timeout "$step_timeout" xclip -selection clipboard -o 2>/dev/null; }

# Selects the focused control's whole text and copies it; the clipboard
# then holds it once the program owns it.
copy_all_and_read() {
    keys ctrl+a ctrl+c
    local deadline=$((SECONDS + step_timeout)) text
    while :; do
        program_running || fail "the program ended"
        text=$(copied) && [[ $text == "$1" ]] && return 0
        ((SECONDS < deadline)) || fail "the program copied \"$text\", not \"$1\""
        sleep 0.2
    done
}

need_tools xdotool xclip
[[ -x $program ]] || fail "no program at $program"
program=$(realpath "$program")
use_display
start_program

# A digit typed after each paste makes the text one that only the program
# can have copied, whatever the owner still holds.
log "Ctrl+V in ■ 元文字列 from an owner that serves one request and goes"
focus_window "$main_title"
own_clipboard_once "Hello"
keys ctrl+v 7
copy_all_and_read "Hello7"

log "色１ (Tab Tab Tab from the source box): 000000 selected, Alt+E then P pastes over it"
keys Tab Tab Tab
own_clipboard_once "ABCDEF"
keys ctrl+a alt+e
sleep 0.3
keys p 7
copy_all_and_read "ABCDEF7"

log "Alt+E then C copies the selection of 色１"
printf other | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
owners+=($!)
wait_until "xclip owning the clipboard" eval '[[ $(copied) == other ]]'
keys ctrl+a alt+e
sleep 0.3
keys c
wait_until "the program's copy of 色１" eval '[[ $(copied) == ABCDEF7 ]]'

log "10 MB of hex digits into 色２ (Tab): the field keeps what it reads"
keys Tab
head -c 10000000 /dev/zero | tr '\0' 'F' >"$work/flood.txt"
xclip -quiet -selection clipboard -loops 1 -i "$work/flood.txt" >/dev/null 2>&1 &
owners+=($!)
wait_until "xclip owning the clipboard" eval \
    "xclip -selection clipboard -o -t TARGETS 2>/dev/null | grep -q UTF8_STRING"
keys ctrl+a ctrl+v 7
copy_all_and_read "FFFFFFF7"

log "the preview: Ctrl+Shift+V opens it, Ctrl+W closes it; again, and Escape closes it"
for closing in ctrl+w Escape; do
    focus_window "$main_title"
    keys ctrl+shift+v
    focus_window "$preview_title"
    keys "$closing"
    wait_until "closing of the preview by $closing" lacks_window "$preview_title"
done
if grep -q 'Ambiguous shortcut' "$work/program.log"; then
    fail "a key was ambiguous: $(grep 'Ambiguous shortcut' "$work/program.log")"
fi

log "Ctrl+Q ends the program"
focus_window "$main_title"
quit_by_ctrl_q
log "passed"
