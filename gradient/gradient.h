#pragma once

#include <QString>
#include <QStringView>

// The heart of the program: turns a source text and two colours into HTML in
// which every character, or every line, carries its own colour of a gradient.
// A pure function of its inputs, so it is tested and fuzzed without any window.

// The message that replaces the markup when the source has 200 units or more.
inline const QString OverflowMessage =
    QStringLiteral("『データ量が多いので、変換できませんです！』");

// The most units that a source may have.
inline constexpr qsizetype MaxUnits = 200;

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

// The units of a source per character, as GenerateGradientMarkup counts them:
// its extended grapheme clusters other than CR and LF, counted up to atMost.
qsizetype countCharacters(QStringView source, qsizetype atMost);

// foldBack is 0 or 1, perLine 0 (per character) or -1 (per line); stepCount
// fixes the steps when it is 2 or more. Any other values are accepted too and
// never crash: the generator is fed straight from the user's settings. The walk
// folds back only for a foldBack of 1, while the top position is the span divided
// by foldBack + 1 (by 1 when that is 0); every non-zero perLine converts per line.
// A unit is one extended grapheme cluster, or one line; CR and LF stand alone.
GradientMarkup GenerateGradientMarkup(QStringView source, qint16 color1Red, qint16 color1Green,
                                      qint16 color1Blue, qint16 color2Red, qint16 color2Green,
                                      qint16 color2Blue, qint16 foldBack, qint16 stepCount,
                                      qint16 perLine);
