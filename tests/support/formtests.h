#pragma once

#include "core/colourtext.h"
#include "gradient/gradient.h"
#include "gradient/markupwriter.h"

#include <QStringList>

// What the tests and the fuzzer of the output forms share.

// A conversion's settings; the defaults are those of a fresh start: black
// to white, per character, no fold-back, automatic steps.
inline GradientSettings settingsOf(qint16 foldBack, qint16 stepCount, qint16 perLine,
                                   ColourComponents colour1 = {0, 0, 0},
                                   ColourComponents colour2 = {255, 255, 255})
{
    return {colour1, colour2, foldBack, stepCount, perLine};
}

// The positions of a gradient's units in turn, walked as the design walks
// them up to the top position: 0, 1, ..., top, then 0 again, or with
// fold-back down to 0 and up again, each turning point used once. Written
// out apart from the generator's own walk, for the tests to hold it to.
inline QList<int> designPositions(qsizetype units, int top, bool foldBack)
{
    QList<int> positions;
    int position = 0;
    int direction = 1;
    for (qsizetype i = 0; i < units; ++i) {
        positions << position;
        position += direction;
        if (position == -1) {
            direction = 1;
            position = 1;
        }
        if (position == top + 1) {
            if (foldBack) {
                direction = -1;
                position -= 2;
            } else {
                position = 0;
            }
        }
    }
    return positions;
}

// What a conversion shows, as a reader must read it back: each character in
// its colour as "c RRGGBB", and "\n" for each line break, whatever its
// characters.
inline QStringList shownByRuns(const QList<GradientRun> &runs)
{
    QStringList shown;
    for (const GradientRun &run : runs) {
        if (run.lineBreak)
            shown << QStringLiteral("\n");
        else
            for (QChar c : run.text)
                shown << QString(c) + u' ' + formatColourText(run.colour);
    }
    return shown;
}

// The same of pieces read back; "-" for a character in no colour.
inline QStringList shownByPieces(const QList<MarkupPiece> &pieces)
{
    QStringList shown;
    for (const MarkupPiece &piece : pieces) {
        if (piece.lineBreak)
            shown << QStringLiteral("\n");
        else
            for (QChar c : piece.text)
                shown << QString(c) + u' ' +
                             (piece.colour ? formatColourText(*piece.colour) : QStringLiteral("-"));
    }
    return shown;
}
