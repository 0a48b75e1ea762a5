#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

// What a text box holds, as bench/limits.cpp and the benchmarks measure it:
// within these a loaded text is on screen within 2 s, and within the quick
// line length a keystroke is painted within 100 ms. A file beyond any limit
// but the quick line length is refused before it reaches the source box, so
// is a paste that would take a box beyond them; a file with a line beyond the
// quick length loads with a notice that typing in that line is slow. A
// conversion whose result would pass them, the quick length included, is
// refused.

// The largest file, in bytes; a larger one is refused before it is read. No
// text of a box is longer, in characters, than the largest file may bring.
inline constexpr qint64 MaxSourceFileSize = 32 * 1024 * 1024;
inline constexpr qsizetype MaxTextLength = MaxSourceFileSize;
// The most lines: every line break ends one, and the characters after the
// last break, if any, are one more.
inline constexpr qsizetype MaxTextLines = 500'000;
// The most characters in one line, its break not counted: a code point
// outside ASCII counts as one (an emoji outside the BMP too, though two UTF-16
// units), one of ASCII as half, so that a line of ASCII alone may be twice as
// long. The box lays a line out in coordinates of at most 8,388,607 pixels,
// which a line of about 600,000 kana at the desktop's size reaches; the limit
// leaves room for a desktop font of twice that size.
inline constexpr qsizetype MaxLineLength = 200'000;
// The longest line, counted the same way, in which a keystroke is painted
// within 100 ms, measured from outside the program; the box draws the whole
// of every line it shows, so a longer one is slow to type in.
inline constexpr qsizetype QuickLineLength = 30'000;
// The most code points in what a reader sees as one character (an extended
// grapheme cluster): a letter and the marks joined to it, an emoji sequence.
// The box lays such a cluster out as one piece, in a time that grows with the
// square of its length.
inline constexpr qsizetype MaxClusterLength = 1'000;

// Where a text goes beyond the limits on its lines. A break is CR LF, CR or LF.
enum class LineLimit { Within, TooManyLines, LineTooLong, ClusterTooLong };
LineLimit exceededLineLimit(QStringView text);

// Whether a line of the text is longer than QuickLineLength.
bool hasSlowLine(QStringView text);

// The line of the text that starts at start: where it ends, at the next CR or
// LF or at the end of the text, whether it stays within the limits on a line
// (Within, LineTooLong or ClusterTooLong), and whether it is longer than
// QuickLineLength. One pass over the line.
struct LineScan {
    qsizetype end;
    LineLimit limit;
    bool slow = false;
};
LineScan scanLine(QStringView text, qsizetype start);

// The limit that a text went beyond, in the user's words, as the messages of
// a load and of a paste end: "行が多すぎます（500,000 行まで）。".
QString lineLimitReason(LineLimit limit);

// The same for a text longer, in characters, than MaxTextLength.
QString textLengthReason();

// What a load tells of a text with a line longer than QuickLineLength.
QString slowLineNotice();
