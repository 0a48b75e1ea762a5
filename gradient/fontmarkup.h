#pragma once

#include "gradient/gradient.h"

#include <QList>
#include <QString>

// The design's writer: every unit a font element in its colour,
// <font color=#RRGGBB>…</font>, with its characters as they stand, so that
// HTML inside a line keeps working; a CR of a line break becomes <br>, an LF
// a CR LF of the markup. Per line a unit and its break give
// <font color=#RRGGBB>…</font><br> and CR LF.
QString writeFontMarkup(const QList<GradientRun> &runs);
