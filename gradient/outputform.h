#pragma once

#include "gradient/gradient.h"
#include "gradient/markupwriter.h"

#include <QList>
#include <QString>
#include <QStringView>

// The forms in which a conversion can be written: the same runs of the
// gradient, each written by the writer of its form. Each form's header says
// what its markup is made of, so that it can be read back:
//
//   FontTags    fontmarkup.h   <font color=#RRGGBB>…</font>, a CR <br>, an LF CR LF
//   SpanStyles  spanmarkup.h   <span style="color:#RRGGBB">…</span>, a break <br> CR LF
//   BBCode      bbcodemarkup.h [color=#RRGGBB]…[/color], a break CR LF
//   Mfm         mfmmarkup.h    $[fg.color=RRGGBB …], a break CR LF
//
// RRGGBB is always six upper-case hexadecimal digits (core/colourtext.h).
// Two options apply to every form (markupwriter.h): escaping, whose rule each
// form's header gives, and merging neighbouring units of one colour into one
// element. Only the design's form keeps an element for an empty line.
enum class OutputForm {
    FontTags,   // HTML（font タグ）, the design's
    SpanStyles, // HTML5（span と style）
    BBCode,     // BBCode
    Mfm,        // Misskey（MFM）
};

// A result as a conversion wrote it: its text, the form and options it was
// written in, and the runs it was written from; or the overflow message,
// which has no runs. What reads a result (its save, its copy, its preview)
// takes the form from here, never from a setting that may have changed since.
// The default is the design's form with its options, for a text that no
// conversion wrote.
struct WrittenResult {
    QString text;
    OutputForm form = OutputForm::FontTags;
    MarkupOptions options;
    QList<GradientRun> runs;
    bool overflow = false;
};

// The two HTML forms, saved framed by <html> and </html>; the others are
// saved as plain text.
bool isHtmlForm(OutputForm form);

// Escaping is on at first for every form but the design's, whose own HTML
// inside a line keeps working as designed.
bool escapesByDefault(OutputForm form);

// Whether the characters hold any that the form reads as markup: & < > in
// HTML, [ ] in BBCode, mfmMarkupCharacters in MFM.
bool holdsMarkup(QStringView text, OutputForm form);

// The runs written in the form.
QString writeMarkup(const QList<GradientRun> &runs, OutputForm form, const MarkupOptions &options);

// A conversion written in the form: the markup in black, or the overflow
// message in red, as GenerateGradientMarkup gives it for the design's form.
GradientMarkup generateMarkup(QStringView source, const GradientSettings &settings, OutputForm form,
                              const MarkupOptions &options);

// The HTML that a copy of markup in the form puts on the clipboard beside
// the markup itself, for the programs that paste coloured text (word
// processors, mail): the HTML forms' markup as it stands, BBCode and MFM read
// back and written as HTML5 spans, their text escaped and each line break a
// <br>. It begins with <meta charset="utf-8">, as browsers' copies do, since
// some of those programs read the clipboard's HTML in another encoding
// otherwise.
QString clipboardHtml(QStringView markup, OutputForm form);
