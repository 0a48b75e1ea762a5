#pragma once

#include "core/colourtext.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

// How a gradient mixes its colours beyond the design's two in sRGB, as a CSS
// gradient does: colours between colour 1 and colour 2 at places of their
// own, mixed in sRGB, OKLab or OKLCH (CSS Color 4's interpolation, core/
// csscolour.h), each mixed colour brought into sRGB by CSS's gamut mapping
// and rounded to whole components.

// 補間: the colour space in which the colours mix.
enum class MixSpace {
    Srgb,  // sRGB（従来どおり）: the channels as they stand; without stops the design's arithmetic
    Oklab, // OKLab
    Oklch, // OKLCH, round the hue the way HueArc says
};

// Which way an OKLCH mix goes round the hue circle between two colours.
enum class HueArc {
    Shorter, // 近回り: the shorter way, as CSS does unless told otherwise
    Longer,  // 遠回り: the longer way
};

// 中間色: a colour between colour 1 and colour 2, at its place (位置) along
// the gradient in percent, 0 at colour 1 and 100 at colour 2.
struct ColourStop {
    ColourComponents colour;
    double place = 50;
    friend bool operator==(const ColourStop &, const ColourStop &) = default;
};

// The most stops a gradient offers between its two colours.
inline constexpr int MaxStops = 6;

// The colours of a gradient along its length t, from colour 1 at 0 to colour
// 2 at 1, as CSS lays out a gradient's stops: colour 1 first at 0%, the stops
// in order of place (places held within 0..100, stops at one place in the
// order given), colour 2 last at 100%. Each pair of neighbouring stops mixes
// on its own; two at one place make a hard edge, and exactly at the edge the
// later one holds. In OKLCH a grey (no hue) takes its neighbour's hue for
// the mix between them, and the hue goes round the way the arc says.
// Components outside 0..255 are held within it first.
class ColourMix
{
public:
    ColourMix(const ColourComponents &colour1, const ColourComponents &colour2,
              const QList<ColourStop> &stops, MixSpace space, HueArc hue);

    // The colour at t, held within 0..1; a stop's own colour at its place.
    ColourComponents colourAt(double t) const;

private:
    struct Stop {
        ColourComponents colour;
        double place; // 0..1
    };
    // The mix between two neighbouring stops, from their coordinates in the
    // space, the hue already turned the way the mix goes.
    struct Segment {
        std::array<double, 3> from;
        std::array<double, 3> to;
    };

    QList<Stop> m_stops;
    QList<Segment> m_segments; // m_segments[i] runs from m_stops[i] to m_stops[i + 1]
    MixSpace m_space;
};

// A named set of colours to start a gradient from: the colours for colour 1
// and colour 2 that make it what its name says, and the stops between them.
struct GradientPreset {
    QString name; // as the user sees it: 虹
    ColourComponents colour1;
    ColourComponents colour2;
    QList<ColourStop> stops;
};

// The presets in the order they are offered, 「虹」 first.
const QList<GradientPreset> &gradientPresets();
