#pragma once

#include "gradient/gradient.h"
#include "gradient/markupwriter.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The design's writer, HTML（font タグ）: every unit a font element in its
// colour, <font color=#RRGGBB>…</font>, with its characters as they stand, so
// that HTML inside a line keeps working; a CR of a line break becomes <br>, an
// LF a CR LF of the markup. Per line a unit and its break give
// <font color=#RRGGBB>…</font><br> and CR LF. An empty line keeps its empty
// element.
QString writeFontMarkup(const QList<GradientRun> &runs);

// The same with the user's options: escaping writes & < > of the text as
// &amp; &lt; &gt;; merging lets neighbouring units of one colour share one
// element, the <br> and CR LF between them inside it. With both off the
// markup is the design's, byte for byte.
QString writeFontMarkup(const QList<GradientRun> &runs, const MarkupOptions &options);

// The design's conversion: the runs of the source with these settings,
// written as <font> markup, in black; or the overflow message, in red.
GradientMarkup GenerateGradientMarkup(QStringView source, qint16 color1Red, qint16 color1Green,
                                      qint16 color1Blue, qint16 color2Red, qint16 color2Green,
                                      qint16 color2Blue, qint16 foldBack, qint16 stepCount,
                                      qint16 perLine);

// The design's markup read back into runs, for a result that the user has
// edited: font elements with six hexadecimal digits of either case, <br> for
// a CR, CR LF for an LF (after a <br>, the two are one CR LF break), blanks
// (a space, an ideographic space, a tab) each a blank as blanksUncoloured
// leaves it, and nothing else between them. A unit's characters are everything up to the
// </font> that closes it, font elements of its own included, so HTML inside
// a line, escaped characters and the breaks inside a merged element read back
// as they stand. Nothing for text or another element between the units, or
// an element left open. What writeFontMarkup writes without options reads
// back as the runs it was written from.
std::optional<QList<GradientRun>> readFontMarkup(QStringView markup);
