#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

// What a text box holds responsively, as bench/limits.cpp measures it: within
// these a loaded text is on screen within 2 s and a keystroke is painted within
// 100 ms. A file beyond any of them is refused before it reaches the source
// box, so is a paste that would take a box beyond them, and a conversion whose
// result would pass them is refused.

// The largest file, in bytes; a larger one is refused before it is read. No
// text of a box is longer, in characters, than the largest file may bring.
inline constexpr qint64 MaxSourceFileSize = 32 * 1024 * 1024;
inline constexpr qsizetype MaxTextLength = MaxSourceFileSize;
// The most lines: every line break ends one, and the characters after the
// last break, if any, are one more.
inline constexpr qsizetype MaxTextLines = 500'000;
// The most characters in one line, its break not counted, as the box is slow
// to lay them out and draw them: a code point outside ASCII counts as one (an
// emoji outside the BMP too, though two UTF-16 units), one of ASCII as half,
// so that a line of ASCII alone may be twice as long.
inline constexpr qsizetype MaxLineLength = 5'000;
// The most code points in what a reader sees as one character (an extended
// grapheme cluster): a letter and the marks joined to it, an emoji sequence.
// The box lays such a cluster out as one piece, in a time that grows with the
// square of its length.
inline constexpr qsizetype MaxClusterLength = 1'000;

// Where a text goes beyond the limits on its lines. A break is CR LF, CR or LF.
enum class LineLimit { Within, TooManyLines, LineTooLong, ClusterTooLong };
LineLimit exceededLineLimit(QStringView text);

// The line of the text that starts at start: where it ends, at the next CR or
// LF or at the end of the text, and whether it stays within the limits on a
// line (Within, LineTooLong or ClusterTooLong). One pass over the line.
struct LineScan {
    qsizetype end;
    LineLimit limit;
};
LineScan scanLine(QStringView text, qsizetype start);

// The limit that a text went beyond, in the user's words, as the messages of
// a load and of a paste end: "行が多すぎます（500,000 行まで）。".
QString lineLimitReason(LineLimit limit);

// The same for a text longer, in characters, than MaxTextLength.
QString textLengthReason();
