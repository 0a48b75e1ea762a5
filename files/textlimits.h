#pragma once

#include <QStringView>
#include <QtGlobal>

// What a text box holds responsively, as bench/limits.cpp measures it: within
// these a loaded text is on screen within 2 s and a keystroke is painted within
// 100 ms. A file beyond any of them is refused before it reaches the source
// box, and a conversion whose result would pass them is refused.

// The largest file, in bytes; a larger one is refused before it is read. No
// text of a box is longer, in characters, than the largest file may bring.
inline constexpr qint64 MaxSourceFileSize = 32 * 1024 * 1024;
inline constexpr qsizetype MaxTextLength = MaxSourceFileSize;
// The most lines: every line break ends one, and the characters after the
// last break, if any, are one more.
inline constexpr qsizetype MaxTextLines = 500'000;
// The most characters in one line, its break not counted. A character is a
// code point, as the box shows it: an emoji outside the BMP counts once.
inline constexpr qsizetype MaxLineLength = 30'000;

// Where a text goes beyond the limits on its lines. A break is CR LF, CR or LF.
enum class LineLimit { Within, TooManyLines, LineTooLong };
LineLimit exceededLineLimit(QStringView text);
