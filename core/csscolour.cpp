#include "core/csscolour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

using Vector = std::array<double, 3>;
using Matrix = std::array<Vector, 3>;

Vector multiply(const Matrix &m, const Vector &v)
{
    Vector out;
    for (int i = 0; i < 3; ++i)
        out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return out;
}

// Linear-light sRGB to CIE XYZ relative to D65, and back, as rational numbers.
constexpr Matrix LinearSrgbToXyz{{
    {506752.0 / 1228815, 87881.0 / 245763, 12673.0 / 70218},
    {87098.0 / 409605, 175762.0 / 245763, 12673.0 / 175545},
    {7918.0 / 409605, 87881.0 / 737289, 1001167.0 / 1053270},
}};
constexpr Matrix XyzToLinearSrgb{{
    {12831.0 / 3959, -329.0 / 214, -1974.0 / 3959},
    {-851781.0 / 878810, 1648619.0 / 878810, 36519.0 / 878810},
    {705.0 / 12673, -2585.0 / 12673, 705.0 / 667},
}};

// XYZ to the cone responses LMS, their cube roots to OKLab, and back.
constexpr Matrix XyzToLms{{
    {0.8190224379967030, 0.3619062600528904, -0.1288737815209879},
    {0.0329836539323885, 0.9292868615863434, 0.0361446663506424},
    {0.0481771893596242, 0.2642395317527308, 0.6335478284694309},
}};
constexpr Matrix LmsToOklab{{
    {0.2104542683093140, 0.7936177747023054, -0.0040720430116193},
    {1.9779985324311684, -2.4285922420485799, 0.4505937096174110},
    {0.0259040424655478, 0.7827717124575296, -0.8086757549230774},
}};
constexpr Matrix LmsToXyz{{
    {1.2268798758459243, -0.5578149944602171, 0.2813910456659647},
    {-0.0405757452148008, 1.1122868032803170, -0.0717110580655164},
    {-0.0763729366746601, -0.4214933324022432, 1.5869240198367816},
}};
constexpr Matrix OklabToLms{{
    {1.0000000000000000, 0.3963377773761749, 0.2158037573099136},
    {1.0000000000000000, -0.1055613458156586, -0.0638541728258133},
    {1.0000000000000000, -0.0894841775298119, -1.2914855480194092},
}};

// sRGB's transfer function and its inverse, extended to channels below 0
// by reflection, as colours outside sRGB have them.
double linearChannel(double value)
{
    const double magnitude = std::abs(value);
    if (magnitude <= 0.04045)
        return value / 12.92;
    return std::copysign(std::pow((magnitude + 0.055) / 1.055, 2.4), value);
}

double encodedChannel(double value)
{
    const double magnitude = std::abs(value);
    if (magnitude > 0.0031308)
        return std::copysign(1.055 * std::pow(magnitude, 1 / 2.4) - 0.055, value);
    return 12.92 * value;
}

// Below this in both a and b a colour is grey: sRGB's greys come out of the
// conversion within about 1e-16 of 0, while the least coloured of the colours
// that 0..255 components make lies about 1e-3 from it.
constexpr double AchromaticLimit = 1e-7;

Srgb clipped(const Srgb &colour)
{
    return {std::clamp(colour.red, 0.0, 1.0), std::clamp(colour.green, 0.0, 1.0),
            std::clamp(colour.blue, 0.0, 1.0)};
}

} // namespace

Srgb srgbOf(const ColourComponents &colour)
{
    return {colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0};
}

Oklab oklabOf(const Srgb &colour)
{
    const Vector linear{linearChannel(colour.red), linearChannel(colour.green),
                        linearChannel(colour.blue)};
    Vector lms = multiply(XyzToLms, multiply(LinearSrgbToXyz, linear));
    for (double &c : lms)
        c = std::cbrt(c);
    const Vector lab = multiply(LmsToOklab, lms);
    return {lab[0], lab[1], lab[2]};
}

Srgb srgbOf(const Oklab &colour)
{
    Vector lms = multiply(OklabToLms, {colour.lightness, colour.a, colour.b});
    for (double &c : lms)
        c = c * c * c;
    const Vector linear = multiply(XyzToLinearSrgb, multiply(LmsToXyz, lms));
    return {encodedChannel(linear[0]), encodedChannel(linear[1]), encodedChannel(linear[2])};
}

Oklch oklchOf(const Oklab &colour)
{
    if (std::abs(colour.a) < AchromaticLimit && std::abs(colour.b) < AchromaticLimit)
        return {colour.lightness, 0, std::nullopt};
    double hue = std::atan2(colour.b, colour.a) * 180 / std::numbers::pi;
    if (hue < 0)
        hue += 360;
    return {colour.lightness, std::hypot(colour.a, colour.b), hue};
}

Oklab oklabOf(const Oklch &colour)
{
    const double hue = colour.hue.value_or(0) * std::numbers::pi / 180;
    return {colour.lightness, colour.chroma * std::cos(hue), colour.chroma * std::sin(hue)};
}

double deltaEOK(const Oklab &a, const Oklab &b)
{
    const double dl = a.lightness - b.lightness;
    const double da = a.a - b.a;
    const double db = a.b - b.b;
    return std::sqrt(dl * dl + da * da + db * db);
}

bool inSrgbGamut(const Srgb &colour)
{
    const auto within = [](double c) { return c >= 0 && c <= 1; };
    return within(colour.red) && within(colour.green) && within(colour.blue);
}

Srgb mapIntoSrgb(const Oklch &origin)
{
    if (origin.lightness >= 1)
        return srgbOf(Oklab{1, 0, 0});
    if (origin.lightness <= 0)
        return srgbOf(Oklab{0, 0, 0});
    const Srgb shown = srgbOf(oklabOf(origin));
    if (inSrgbGamut(shown))
        return shown;

    constexpr double JustNoticeable = 0.02;
    constexpr double Epsilon = 0.0001;
    Oklch current = origin;
    Srgb clip = clipped(shown);
    if (deltaEOK(oklabOf(clip), oklabOf(current)) < JustNoticeable)
        return clip;

    // Between min and max lies the chroma at which clipping stops being
    // noticed. While min is in gamut the colour there needs no clipping.
    double min = 0;
    double max = origin.chroma;
    bool minInGamut = true;
    while (max - min > Epsilon) {
        const double chroma = (min + max) / 2;
        current.chroma = chroma;
        const Oklab lab = oklabOf(current);
        const Srgb rgb = srgbOf(lab);
        if (minInGamut && inSrgbGamut(rgb)) {
            min = chroma;
            continue;
        }
        clip = clipped(rgb);
        const double e = deltaEOK(oklabOf(clip), lab);
        if (e < JustNoticeable) {
            if (JustNoticeable - e < Epsilon)
                return clip;
            minInGamut = false;
            min = chroma;
        } else {
            max = chroma;
        }
    }
    return clip;
}

ColourComponents nearestComponents(const Srgb &colour)
{
    // The default floating-point rounding takes a half to the even neighbour.
    const auto component = [](double c) {
        return std::clamp(int(std::nearbyint(c * 255)), 0, 255);
    };
    return {component(colour.red), component(colour.green), component(colour.blue)};
}
