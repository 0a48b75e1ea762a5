#pragma once

#include <QtGlobal>

// What a text box holds responsively, measured with bench/limits.cpp: under
// these a loaded text is on screen within 2 s and a keystroke is painted
// within 100 ms. A file beyond any of them is refused before it reaches the
// source box, and a conversion whose result would pass them is refused.

// The most lines, counted as the box counts them: one more than the breaks.
inline constexpr qsizetype MaxSourceLines = 500'000;
// The most characters in one line (16-bit units, without the line's break).
inline constexpr qsizetype MaxSourceLineLength = 30'000;
