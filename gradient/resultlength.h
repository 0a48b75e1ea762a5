#pragma once

#include "gradient/outputform.h"

#include <QStringView>

// How long a result is where it goes, in the units that place counts, and
// the most it takes there, for the preview to show beside the page.

// The most a Misskey note's text holds, as its post form counts it.
inline constexpr qsizetype MisskeyNoteLimit = 3000;

struct ResultLength {
    qsizetype length = 0;
    qsizetype limit = 0; // 0: the form's places set no limit
    bool overLimit() const { return limit > 0 && length > limit; }
};

// MFM as Misskey's post form counts a note: the UTF-16 code units of the
// text in its box, where a pasted line break is one LF (a text area holds CR
// LF and a lone CR as LF), against MisskeyNoteLimit. The other forms in
// characters as a reader sees them: extended grapheme clusters, a CR LF one
// character as a line break is one, with no limit.
ResultLength resultLength(QStringView result, OutputForm form);
