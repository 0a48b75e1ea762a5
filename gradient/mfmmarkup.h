#pragma once

#include "gradient/gradient.h"
#include "gradient/markupwriter.h"

#include <QList>
#include <QString>
#include <QStringView>

// Misskey（MFM）, Misskey's markup: every unit a foreground function,
// $[fg.color=RRGGBB …], the six digits without "#" and a single blank between
// them and the unit's characters. A note's line breaks are line breaks
// themselves, so every line break, whatever its characters, is a CR LF and
// nothing else; per line a unit and its break give $[fg.color=RRGGBB …] and
// CR LF. An empty line has no element, only its CR LF: a function must hold
// something.
//
// Escaping: MFM's documentation offers <plain>…</plain>, which turns off all
// syntax inside it. A unit whose characters hold any that MFM's syntax is
// made of (mfmMarkupCharacters: the "]" that would end the function, "$[",
// "**", "<b>", "@user", "#tag", ":emoji:", "https:", "`" and the others) is
// written inside <plain>…</plain>; a "</plain>" among its characters is cut
// after its "<", as <plain>…<</plain><plain>/plain>…</plain>, so that the
// plain text ends only where it should. Other units are written as they
// stand. Without escaping every unit stands as it is, so MFM inside a line
// keeps working. Merging lets neighbouring units of one colour share one
// function, the CR LF between them inside it.
QString writeMfm(const QList<GradientRun> &runs, const MarkupOptions &options);

// The characters with which MFM's inline syntax begins or ends.
inline constexpr QStringView mfmMarkupCharacters = u"$[]<>*_~`\\@#:";

// A unit's characters as escaping writes them: inside <plain>…</plain> when
// they hold any of mfmMarkupCharacters, as they stand otherwise.
QString mfmPlainText(QStringView text);

// MFM read back into pieces: the content of $[fg.color=… content] is in its
// colour, as Misskey shows it: three or six digits as RGB, four as RGB and
// alpha (the alpha left out), any other value red (FF0000), which is
// Misskey's own fallback. Other functions ($[x2 …], $[bold …]) take the
// colour around them, their names left out. A function is name, arguments
// after ".", one blank and content up to its "]"; one with no content, or
// whose "]" never comes, is text as it stands. <plain>…</plain> is its
// content as text (a line break right after the opening tag and right before
// the closing one left out, as MFM does); all other syntax is text.
QList<MarkupPiece> readMfm(QStringView markup);
