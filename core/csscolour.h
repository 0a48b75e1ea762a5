#pragma once

#include "core/colourtext.h"

#include <optional>

// The colour spaces in which CSS Color 4 mixes colours, with its own
// conversions and constants: sRGB, OKLab and its polar form OKLCH, the
// difference deltaEOK, and its gamut mapping, which brings a colour that sRGB
// cannot show into it by lowering its chroma, keeping its lightness and hue.
// The formulas and matrices are those of CSS Color 4's sample code.

// An sRGB colour, gamma-encoded, each channel 0..1 when sRGB can show it and
// beyond that when not.
struct Srgb {
    double red = 0;
    double green = 0;
    double blue = 0;
};

// OKLab: lightness 0 (black) to 1 (white), a green to red, b blue to yellow.
struct Oklab {
    double lightness = 0;
    double a = 0;
    double b = 0;
};

// OKLCH: OKLab's lightness, its chroma (the distance from grey) and its hue
// angle in degrees, 0 up to 360. An achromatic colour (a grey) has no hue: it
// is missing, as CSS calls it, and a mix gives it the other colour's hue.
struct Oklch {
    double lightness = 0;
    double chroma = 0;
    std::optional<double> hue;
};

// The colour's components of 0..255 as sRGB channels of 0..1.
Srgb srgbOf(const ColourComponents &colour);

Oklab oklabOf(const Srgb &colour);
Srgb srgbOf(const Oklab &colour);
// A colour whose a and b are both within a rounding error of 0 has no hue.
Oklch oklchOf(const Oklab &colour);
// A missing hue counts as 0, as CSS converts one.
Oklab oklabOf(const Oklch &colour);

// The Euclidean distance of two colours in OKLab.
double deltaEOK(const Oklab &a, const Oklab &b);

// Whether sRGB can show the colour: every channel within 0..1.
bool inSrgbGamut(const Srgb &colour);

// The colour in sRGB by CSS Color 4's gamut mapping: a colour of lightness 1
// or more is white, of 0 or less black; one that sRGB shows is itself; any
// other has its chroma lowered, by a binary search, until clipping its
// channels to 0..1 changes it by less than a just noticeable difference
// (deltaEOK 0.02), and is then clipped.
Srgb mapIntoSrgb(const Oklch &colour);

// The colour's channels, each rounded to the nearest of 0..255, a half to
// the even neighbour as the program rounds every half.
ColourComponents nearestComponents(const Srgb &colour);
