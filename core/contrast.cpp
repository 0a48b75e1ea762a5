/*
 * Makes each component linear, weighs the three into a luminance and compares two luminances as a
 * ratio, which readsOn accepts from the threshold upwards.
 */
#include "core/contrast.h"

#include <algorithm>
#include <cmath>

namespace {

// An sRGB component of 0..255 made linear.
double linear(int component)
{
    const double c = component / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

double relativeLuminance(const ColourComponents &colour)
{
    return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) +
           0.0722 * linear(colour.blue);
}

double contrastRatio(const ColourComponents &a, const ColourComponents &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The added 0.05 keeps the divisor above zero for black: against white, 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool readsOn(const ColourComponents &text, const ColourComponents &background)
{
    return contrastRatio(text, background) >= LeastReadableContrast;
}
