#pragma once

#include "gradient/gradient.h"
#include "gradient/markupwriter.h"

#include <QList>
#include <QString>

// HTML5（span と style）: every unit a span element whose style gives its
// colour, <span style="color:#RRGGBB">…</span>, for the editors and
// sanitizers that drop the obsolete font element. Every line break, whatever
// its characters, is <br> and CR LF; per line a unit and its break give
// <span style="color:#RRGGBB">…</span><br> and CR LF. An empty line has no
// element, only its <br>.
//
// Escaping writes & < > of the text as &amp; &lt; &gt;; merging lets
// neighbouring units of one colour share one span, the <br> and CR LF
// between them inside it.
QString writeSpanMarkup(const QList<GradientRun> &runs, const MarkupOptions &options);

// Pieces read back from another form, written in this one with their text
// escaped; text in no colour of its own stands outside any span.
QString writeSpanPieces(const QList<MarkupPiece> &pieces);
