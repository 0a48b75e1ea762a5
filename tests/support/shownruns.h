#pragma once

#include "core/colourtext.h"
#include "gradient/gradient.h"

#include <QStringList>

// What a conversion shows, as the tests of the output forms compare it with
// what a reader reads back: each character in its colour as "c RRGGBB", and
// "\n" for each line break, whatever its characters.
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
