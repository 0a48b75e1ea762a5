#include "gradient/colourmix.h"

#include "core/csscolour.h"

#include <algorithm>
#include <cmath>

namespace {

ColourComponents heldInRange(const ColourComponents &colour)
{
    return {std::clamp(colour.red, 0, 255), std::clamp(colour.green, 0, 255),
            std::clamp(colour.blue, 0, 255)};
}

// A place in percent as a fraction of the gradient, held within 0..1; a
// place that is no number stands at 0.
double fractionOf(double percent)
{
    if (std::isnan(percent))
        return 0;
    return std::clamp(percent, 0.0, 100.0) / 100;
}

using Coordinates = std::array<double, 3>;

Coordinates srgbCoordinates(const ColourComponents &colour)
{
    return {double(colour.red), double(colour.green), double(colour.blue)};
}

Coordinates oklabCoordinates(const ColourComponents &colour)
{
    const Oklab lab = oklabOf(srgbOf(colour));
    return {lab.lightness, lab.a, lab.b};
}

// The two ends of a mix in OKLCH as CSS Color 4 prepares them: a missing hue
// takes the other end's, and one of the two hues is turned by a whole circle
// where that makes the mix go the chosen way round.
void oklchEnds(const ColourComponents &first, const ColourComponents &second, HueArc arc,
               Coordinates &from, Coordinates &to)
{
    const Oklch a = oklchOf(oklabOf(srgbOf(first)));
    const Oklch b = oklchOf(oklabOf(srgbOf(second)));
    double h1 = a.hue.value_or(b.hue.value_or(0));
    double h2 = b.hue.value_or(h1);
    const double turn = h2 - h1;
    if (arc == HueArc::Shorter) {
        if (turn > 180)
            h1 += 360;
        else if (turn < -180)
            h2 += 360;
    } else if (turn > 0 && turn < 180) {
        h1 += 360;
    } else if (turn > -180 && turn <= 0) {
        h2 += 360;
    }
    from = {a.lightness, a.chroma, h1};
    to = {b.lightness, b.chroma, h2};
}

} // namespace

ColourMix::ColourMix(const ColourComponents &colour1, const ColourComponents &colour2,
                     const QList<ColourStop> &stops, MixSpace space, HueArc hue)
    : m_space(space)
{
    QList<Stop> between;
    for (const ColourStop &stop : stops)
        between.append({heldInRange(stop.colour), fractionOf(stop.place)});
    std::stable_sort(between.begin(), between.end(),
                     [](const Stop &a, const Stop &b) { return a.place < b.place; });
    m_stops.append({heldInRange(colour1), 0});
    m_stops.append(between);
    m_stops.append({heldInRange(colour2), 1});

    for (qsizetype i = 0; i + 1 < m_stops.size(); ++i) {
        const ColourComponents &a = m_stops[i].colour;
        const ColourComponents &b = m_stops[i + 1].colour;
        Segment segment;
        switch (space) {
        case MixSpace::Srgb:
            segment = {srgbCoordinates(a), srgbCoordinates(b)};
            break;
        case MixSpace::Oklab:
            segment = {oklabCoordinates(a), oklabCoordinates(b)};
            break;
        case MixSpace::Oklch:
            oklchEnds(a, b, hue, segment.from, segment.to);
            break;
        }
        m_segments.append(segment);
    }
}

ColourComponents ColourMix::colourAt(double t) const
{
    t = std::isnan(t) ? 0 : std::clamp(t, 0.0, 1.0);
    // The last stop at or before t; at colour 2's place, colour 2.
    qsizetype i = 0;
    while (i + 1 < m_stops.size() && m_stops[i + 1].place <= t)
        ++i;
    if (i + 1 == m_stops.size() || m_stops[i].place == t)
        return m_stops[i].colour;

    const double progress = (t - m_stops[i].place) / (m_stops[i + 1].place - m_stops[i].place);
    const Segment &segment = m_segments[i];
    Coordinates mixed;
    for (int c = 0; c < 3; ++c)
        mixed[c] = segment.from[c] + (segment.to[c] - segment.from[c]) * progress;

    switch (m_space) {
    case MixSpace::Srgb: {
        // Rounded as they stand, so that a half stays a half.
        const auto component = [](double c) { return std::clamp(int(std::nearbyint(c)), 0, 255); };
        return {component(mixed[0]), component(mixed[1]), component(mixed[2])};
    }
    case MixSpace::Oklab:
        return nearestComponents(mapIntoSrgb(oklchOf(Oklab{mixed[0], mixed[1], mixed[2]})));
    case MixSpace::Oklch:
        return nearestComponents(mapIntoSrgb(Oklch{mixed[0], mixed[1], mixed[2]}));
    }
    return m_stops[i].colour;
}

const QList<GradientPreset> &gradientPresets()
{
    static const QList<GradientPreset> presets{
        // The seven colours of a rainbow as Japanese names them, red to violet.
        {QStringLiteral("虹"),
         {0xFF, 0x00, 0x00},
         {0x8B, 0x00, 0xFF},
         {{{0xFF, 0x8C, 0x00}, 17},   // 橙
          {{0xFF, 0xE6, 0x00}, 33},   // 黄
          {{0x00, 0xB0, 0x50}, 50},   // 緑
          {{0x00, 0x70, 0xFF}, 67},   // 青
          {{0x1E, 0x2D, 0xBE}, 83}}}, // 藍
        {QStringLiteral("夕焼け"),
         {0x3A, 0x1C, 0x71},
         {0xFF, 0xD8, 0x6E},
         {{{0xD7, 0x6D, 0x77}, 45}, {{0xFF, 0x8C, 0x42}, 75}}},
        {QStringLiteral("海"),
         {0x0B, 0x1F, 0x4D},
         {0xCA, 0xF0, 0xF8},
         {{{0x00, 0x77, 0xB6}, 40}, {{0x00, 0xB4, 0xD8}, 70}}},
        {QStringLiteral("桜"),
         {0xE8, 0x5A, 0x8A},
         {0xFF, 0xF0, 0xF5},
         {{{0xFF, 0xA7, 0xC4}, 50}}},
    };
    return presets;
}
