#pragma once

#include "gradient/outputform.h"

#include <QStringView>

class QTextDocument;

// What 実行 refuses before it converts and after. Both refusals show the
// generator's overflow message.

// Whether the source box's document holds more than 200 units, or so many
// lines that a conversion per character would give more than a box holds, as
// its own counts tell, before any of its text is copied: the block count per
// line, the first characters of the blocks per character. It refuses only what
// the generator or fitsInBox would refuse; false leaves the decision to them.
// With withoutBlanks, as the generator counts when blanks take no colour:
// per character without the blanks, per line only the lines that show.
bool refusedFromCounts(const QTextDocument &source, bool perLine, bool withoutBlanks = false);

// Whether a result stays within what a box holds, in lines quick to type in.
bool fitsInBox(QStringView result);

// What 実行 writes of a source that the counts let through: the runs written
// in the form with the options, or the overflow message, without runs, where
// the generator or fitsInBox refuses them. A function of its inputs alone,
// for the preview that follows the source off the window's thread as well.
WrittenResult convertedResult(QStringView source, const GradientSettings &settings, OutputForm form,
                              const MarkupOptions &options);
