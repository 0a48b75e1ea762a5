#pragma once

#include "core/colourtext.h"
#include "gradient/gradient.h"
#include "gradient/markupwriter.h"
#include "gradient/outputform.h"
#include "gradient/resultlength.h"

#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class QFont;
class QTextDocument;

// What the preview is asked to show: the result box's text in the output
// form it was written in, with the options it was written with, and the runs
// that 実行 wrote into the box, while the box holds exactly what was written;
// or the overflow message, while the box holds it as 実行 wrote it.
struct PreviewResult {
    QString text;
    OutputForm form = OutputForm::FontTags;
    std::optional<QList<GradientRun>> runs;
    MarkupOptions options;
    bool overflow = false;
};

// A stretch of a unit on the page that a reader has to read, in one colour:
// its characters other than blanks and emoji drawn in their own colours.
struct PageInk {
    int position = 0; // in the page's document
    int length = 0;
    ColourComponents colour;
};

// A result as its destination shows it: a document of one block a line, each
// stretch of text in its format, and the units with their ink. A unit without
// ink (blanks, an emoji in its own colours) is never hard to read. Beside it
// the result's length where it goes (gradient/resultlength.h).
// The overflow message is no page: its document is empty and refused set,
// and it has no length.
struct PreviewPage {
    std::unique_ptr<QTextDocument> document;
    QList<QList<PageInk>> units;
    bool refused = false;
    std::optional<ResultLength> length;
};

// The page of a result, as the place its form is made for shows it: from the
// runs when there are any, else from the text read back. The HTML forms as a
// browser shows them: a unit's characters stand for themselves, and a unit of
// several that holds HTML of its own (a line with <b>, an &amp;) is read as
// HTML unless escaping wrote it as text; blanks and line feeds shrink to one
// blank, and none is left at the start or the end of a line. In the design's
// form a CR of a break is the <br> that ends a line, an LF only white space;
// in the other forms every break ends a line. Read back, the design's markup
// gives its units and colours as it has them; HTML5 and any other HTML are
// read as HTML, each stretch of one format a unit. BBCode as a forum shows
// it, its blanks shrunk as in HTML; MFM as Misskey shows a note, its blanks
// kept; read back, each stretch of one colour is a unit. The page is in font,
// with a margin around it as a browser leaves one; emojiFamily, when not
// empty, is the colour emoji font in which every emoji is drawn. Nothing that the text names (a
// picture, a style sheet) is loaded. The overflow message gives an empty,
// refused page. Setting cancel ends the building early, with an incomplete
// page. Runs on any thread; the document belongs to the thread that calls.
PreviewPage buildPreviewPage(const PreviewResult &result, const QString &emojiFamily,
                             const QFont &font, const std::atomic<bool> &cancel);
