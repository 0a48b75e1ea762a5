#pragma once

#include "core/colourtext.h"
#include "gradient/colourmix.h"

#include <QList>
#include <QString>
#include <QStringView>

// The heart of the program: turns a source text and two colours into HTML in
// which every character, or every line, carries its own colour of a gradient.
// It works in two steps: the gradient gives the source's units with their
// colours and its line breaks, as runs, and a writer turns the runs into the
// text of one destination (fontmarkup.h writes the <font> markup, and holds
// the design's conversion GenerateGradientMarkup, the runs written by it).
// Pure functions of their inputs, so they are tested and fuzzed without any
// window.

// The message that replaces the markup when the source has more than 200 units.
inline const QString OverflowMessage =
    QStringLiteral("『データ量が多いので、変換できませんです！』");

// The most units that a source may have.
inline constexpr qsizetype MaxUnits = 200;

// One piece of a converted source: a unit in its colour, a line break, or
// a blank that is written without a colour of its own.
struct GradientRun {
    // A unit's characters, its CRs dropped; a line break's own characters as
    // the source has them: CR LF, a lone CR or a lone LF. Per line every line
    // unit is followed by a break of CR LF. A blank's characters as a unit's.
    QString text;
    ColourComponents colour; // a unit's colour; a line break and a blank have none
    bool lineBreak = false;
    // With blanksUncoloured: per character a space, an ideographic space or
    // a tab; per line a line of nothing else, or an empty one. A blank
    // takes no step of the gradient and is no unit.
    bool blank = false;
};

// What the gradient makes of a source: its runs in order, or a refusal.
struct GradientRuns {
    QList<GradientRun> runs;
    bool overflow = false; // more than 200 units: no runs
};

// The settings of a conversion as AppState holds them. foldBack is 0 or 1,
// perLine 0 (per character) or -1 (per line); stepCount fixes the steps when
// it is 2 or more. Any other values are accepted too and never crash: the
// gradient is fed straight from the user's settings. The walk folds back only
// for a foldBack of 1, while the top position is the span divided by
// foldBack + 1 (by 1 when that is 0); every non-zero perLine converts per
// line. Colour components outside 0..255 give colours held within 0..255.
//
// Beyond the design, and each as the design has it until it is set: the
// colour space of the mix and the stops between colour 1 and colour 2
// (colourmix.h), and the blanks without a colour. The design's sRGB
// arithmetic applies whenever the space is sRGB and there are no stops;
// otherwise the unit at position p of a walk up to the top position T takes
// the mix's colour at p / T, so that fold-back walks the stops there and
// back and a fixed step count samples the whole mix.
struct GradientSettings {
    ColourComponents colour1;
    ColourComponents colour2 = {255, 255, 255};
    qint16 foldBack = 0;
    qint16 stepCount = 0;
    qint16 perLine = 0;
    MixSpace space = MixSpace::Srgb; // 補間
    HueArc hue = HueArc::Shorter;    // OKLCH's way round the hue
    QList<ColourStop> stops = {};    // 中間色, at most MaxStops as the dialog offers them
    // 空白に色を付けない: blanks are written without a colour, take no step
    // and are not counted among the units, so the gradient spreads over
    // what shows. Per line every line that shows counts then, a last one
    // that ends in a CR too.
    bool blanksUncoloured = false;
};

// The runs of a source. A unit is one extended grapheme cluster, or one line;
// CR and LF stand alone.
GradientRuns gradientRuns(QStringView source, const GradientSettings &settings);

// Whether a character (a grapheme cluster) is a blank that blanksUncoloured
// leaves without a colour: a space, an ideographic space or a tab.
bool isBlank(QStringView character);

// The units of a source per character, as the gradient counts them: its
// extended grapheme clusters other than CR and LF, and without the blanks
// when they are left without a colour, counted up to atMost. A source that
// ICU cannot read counts atMost.
qsizetype countCharacters(QStringView source, qsizetype atMost, bool withoutBlanks = false);

struct GradientMarkup {
    QString text;           // the markup, or OverflowMessage
    bool overflow = false;  // true when the source was refused
    quint32 textColour = 0; // colour value (red + 256 * green + 65536 * blue) to show text in
};

// What a refused source gives: OverflowMessage, in red.
inline GradientMarkup overflowMarkup()
{
    return {OverflowMessage, true, 255};
}
