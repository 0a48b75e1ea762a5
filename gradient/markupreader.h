#pragma once

#include "gradient/gradient.h"

#include <QList>
#include <QStringView>

#include <optional>

// The writers' markup read back into runs, for a result that the user has
// edited: each reader takes exactly the form that its writer writes, so that
// the units and their colours come back as they were written, and gives
// nothing for a text in any other form. What a writer writes reads back as
// the runs it was written from.

// The design's form (fontmarkup.h): font elements with six hexadecimal digits
// of either case, <br> for a CR, CR LF for an LF (after a <br>, the two are
// one CR LF break), and nothing else between them. A unit's characters are
// everything up to the </font> that closes it, font elements of its own
// included, so HTML inside a line reads back as it stands. Nothing for text
// or another element between the units, or an element left open.
std::optional<QList<GradientRun>> readFontMarkup(QStringView markup);
