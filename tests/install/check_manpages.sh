#!/usr/bin/env bash
# The manual pages as man shows them: groff reads them without a warning, and
# what it prints holds no control character (a form feed typed where \f was
# meant prints as a stray byte and swallows the font change).
#
#     check_manpages.sh PAGE...
set -euo pipefail

command -v groff >/dev/null || { echo "check_manpages: SKIPPED: groff is not installed"; exit 77; }

status=0
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-man.XXXXXX")
trap 'rm -rf "$work"' EXIT
for page in "$@"; do
    # -P-cbou: plain characters, no overstriking or escape sequences.
    LC_ALL=C.UTF-8 groff -man -Kutf8 -Tutf8 -ww -P-cbou "$page" >"$work/page" 2>"$work/warnings" || true
    if [[ -s $work/warnings ]]; then
        echo "$page: groff warns:"
        head -20 "$work/warnings"
        status=1
    fi
    if LC_ALL=C grep -naP '[\x00-\x08\x0b-\x1f\x7f]' "$work/page" | head -20; then
        echo "$page: control characters in the rendered page (lines above)"
        status=1
    fi
done
exit $status
