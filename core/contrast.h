#pragma once

#include "core/colourtext.h"

// How well one colour reads on another, as the Web Content Accessibility
// Guidelines (WCAG 2.x) measure it: the relative luminance of each colour from
// its sRGB components, and the ratio of the two, from 1 (the same) to 21
// (black on white).

// Text of a contrast below this is hard to read even when large (WCAG's
// threshold for large text and for the parts of a picture).
inline constexpr double LeastReadableContrast = 3.0;

// 0 for black to 1 for white.
double relativeLuminance(const ColourComponents &colour);

// (L1 + 0.05) / (L2 + 0.05), L1 the lighter of the two; the same either way round.
double contrastRatio(const ColourComponents &a, const ColourComponents &b);

// Whether text in one colour reads on a background of the other.
bool readsOn(const ColourComponents &text, const ColourComponents &background);
