#pragma once

#include "gradient/gradient.h"
#include "gradient/markupwriter.h"

#include <QList>
#include <QString>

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
