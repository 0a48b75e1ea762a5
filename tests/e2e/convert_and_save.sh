#!/usr/bin/env bash
# The real program, driven only from outside through the X server, as a user
# drives it: a Japanese source typed into the source box, colour 1 typed into
# its field, fold-back set in the conversion mode dialog, "実行" clicked, the
# result saved through Ctrl+S and the real save dialog, the program quit with
# Ctrl+Q. The saved file must hold exactly the expected bytes. Before the
# quit, a second save under a file-size limit (prlimit on the running
# program) must end in a message, the program still running and nothing
# written.
#
#     convert_and_save.sh PROGRAM
#
# Runs on $DISPLAY, or on an Xvfb of its own when no display is set; skipped
# (exit 77) only when there is neither. Needs xdotool and xmodmap
# (bash scripts/setup.sh test installs them).
set -euo pipefail
export LC_ALL=C.UTF-8

program=${1:?usage: convert_and_save.sh PROGRAM}

# The source: two lines, so that the line break is typed too.
source_lines=("あい" "うえお")
colour1=FF0000

# The expected file. Colour 1 is FF0000, colour 2 stays at its default
# FFFFFF, one colour per character, with fold-back and automatic steps. The
# five characters span 4, so the top position is 4 / 2 = 2 and the units take
# the positions 0 1 2 1 0: FF0000, then FF8080 (green and blue 0 + 127.5,
# rounded to the even 128), then FFFFFF, and back. The line break takes no
# colour and does not move the position: the CR gives "<br>", the LF a CR LF.
# The file frames the result with "<html>" and "</html>" and ends every one of
# its parts with CR LF; the text is UTF-8, the code page of a Linux system.
expected_lines=(
    '<html>'
    '<font color=#FF0000>あ</font><font color=#FF8080>い</font><br>'
    '<font color=#FFFFFF>う</font><font color=#FF8080>え</font><font color=#FF0000>お</font>'
    '</html>'
)

main_title='Quorvane'
mode_title='変換モード設定画面'
save_title='名前をつけて保存' # the save dialog, titled by its command

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-e2e.XXXXXX")
source "$(dirname "${BASH_SOURCE[0]}")/driving.sh"
bound_keycodes=()

# xdotool types a character that the keyboard map lacks by binding it to a
# spare key for that one press and unbinding it right after. The program
# reads the map anew when it is told of a change, which on a busy machine can
# be after the unbinding, and the character is lost. So every character of
# the source gets a spare key of its own for the whole run. It is bound while
# the program is connected, since an X server that loses its last client
# resets its map; the lowest spare key stays free for xdotool.
bind_characters() {
    local -a spare
    mapfile -t spare < <(xmodmap -pke | awk '$1 == "keycode" && $3 == "=" && NF == 3 { print $2 }' \
                             | sort -n | tail -n +2)
    local -A seen=()
    local line c keysym code i
    for line in "${source_lines[@]}"; do
        for ((i = 0; i < ${#line}; i++)); do
            c=${line:i:1}
            [[ -n ${seen[$c]:-} ]] && continue
            ((${#bound_keycodes[@]} < ${#spare[@]})) || fail "no spare key left for \"$c\""
            code=${spare[${#bound_keycodes[@]}]}
            keysym=$(printf 'U%04X' "'$c")
            xmodmap -e "keycode $code = $keysym"
            bound_keycodes+=("$code")
            xmodmap -pke | awk -v code="$code" -v keysym="$keysym" \
                '$2 == code && $4 == keysym { found = 1 } END { exit !found }' \
                || fail "could not bind $keysym to key $code"
            seen[$c]=1
        done
    done
}

unbind_characters() {
    local code
    for code in "${bound_keycodes[@]}"; do
        xmodmap -e "keycode $code =" 2>/dev/null || true
    done
    bound_keycodes=()
}
on_exit() { unbind_characters; }

# The keys that type the source: one Unicode keysym per character, Return
# between the lines.
source_keys() {
    local n line c i
    for ((n = 0; n < ${#source_lines[@]}; n++)); do
        ((n == 0)) || echo Return
        line=${source_lines[n]}
        for ((i = 0; i < ${#line}; i++)); do
            c=${line:i:1}
            printf 'U%04X\n' "'$c"
        done
    done
}

need_tools xdotool xmodmap
[[ -x $program ]] || fail "no program at $program"
program=$(realpath "$program")
use_display

mkdir -p "$work/saved"
saved=$work/saved/result.htm
start_program
started=$EPOCHREALTIME

log "the main window comes up; the source is typed into the source box"
focus_window "$main_title"
bind_characters
mapfile -t typed < <(source_keys)
keys "${typed[@]}"

log "colour 1 is typed into its field, three Tabs on: Text2, Command1, Text3"
keys Tab Tab Tab
type_text "$colour1"

log "Ctrl+M: the mode dialog opens on its check box; fold-back is set and applied"
keys ctrl+m
focus_window "$mode_title"
# Space checks "グラデーションを折り返す"; Tab passes the selected option
# button and the step field to "変更する", which space presses.
keys space Tab Tab Tab space
wait_until "closing of \"$mode_title\"" lacks_window "$mode_title"

log "\"実行\" is clicked at its place: centred, its bottom 11 pixels above the window's"
focus_window "$main_title"
main=$(window_titled "$main_title")
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --window "$main" --sync $((WIDTH / 2)) $((HEIGHT - 22)) click 1

log "Ctrl+S: the file's full path is typed into the save dialog's name field"
keys ctrl+s
focus_window "$save_title"
type_text "$saved"
keys Return
wait_until "closing of \"$save_title\"" lacks_window "$save_title"
wait_until "saved file $saved" test -e "$saved"

log "under a file-size limit smaller than the file, Ctrl+S says so and the program goes on"
command -v prlimit >/dev/null || fail "prlimit is missing (util-linux)"
prlimit --pid "$pid" --fsize=100: || fail "could not set the program's file-size limit"
limited=$work/saved/limited.htm
focus_window "$main_title"
keys ctrl+s
focus_window "$save_title"
type_text "$limited"
keys Return
wait_until "closing of \"$save_title\"" lacks_window "$save_title"
# The message box has the main window's title; it is the other window of it.
message_box() {
    xdotool search --all --onlyvisible --pid "$pid" --name "^$main_title\$" 2>/dev/null \
        | grep -vx "$main" | awk 'NR == 1'
}
has_message_box() { [[ -n $(message_box) ]]; }
wait_until "a message about the failed save" has_message_box
timeout "$step_timeout" xdotool windowfocus --sync "$(message_box)" \
    || fail "the message did not take the keyboard focus"
keys Return
wait_until "closing of the message" eval '! has_message_box'
prlimit --pid "$pid" --fsize=unlimited: || fail "could not lift the program's file-size limit"
[[ ! -e $limited ]] || fail "a save over the file-size limit left $limited"

log "Ctrl+Q ends the program"
unbind_characters
focus_window "$main_title"
quit_by_ctrl_q

printf '%s\r\n' "${expected_lines[@]}" >"$work/expected.htm"
if ! cmp -s "$work/expected.htm" "$saved"; then
    echo "expected:" >&2
    od -An -c "$work/expected.htm" >&2
    echo "saved:" >&2
    od -An -c "$saved" >&2
    fail "the saved file is not the expected markup"
fi
leftovers=$(find "$work/saved" -mindepth 1 ! -path "$saved")
[[ -z $leftovers ]] || fail "the save left other files behind: $leftovers"
log "passed in $(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }') s"
