#pragma once

#include "gradient/gradient.h"
#include "gradient/markupwriter.h"

#include <QList>
#include <QString>

// BBCode, as forums take it: every unit a colour tag pair,
// [color=#RRGGBB]…[/color]. Forums turn the line breaks of a post into line
// breaks themselves, so every line break, whatever its characters, is a CR LF
// and nothing else; per line a unit and its break give
// [color=#RRGGBB]…[/color] and CR LF. An empty line has no element, only its
// CR LF.
//
// Escaping: a tag is a keyword in square brackets, and BBCode has no escape
// that every forum knows ([noparse] is vBulletin's and Steam's, [plain]
// XenForo's; phpBB has none). So a "[" always ends its element: when more of
// the element follows it, the element is closed right after the "[" and
// opened again in the same colour, [color=#RRGGBB]a[[/color][color=#RRGGBB]b]…
// A "[" directly followed by "[/color]" begins no tag on any forum, and shows
// as it stands. Merged, a "[" before a line break inside the element ends it
// the same way. Without escaping the characters stand as they are, so BBCode
// inside a line keeps working. Merging lets neighbouring units of one colour
// share one pair, the CR LF between them inside it.
QString writeBBCode(const QList<GradientRun> &runs, const MarkupOptions &options);

// BBCode read back into pieces: the text between a [color=#RRGGBB] or
// [color=#RGB] (the name in either case, the value perhaps in quotes) and the
// [/color] that closes it is in that colour, nested pairs inside in theirs.
// A tag without its partner, and every other tag, is text as it stands; so
// is the "[" that escaping closes off.
QList<MarkupPiece> readBBCode(QStringView markup);
