/*
 * Writes gradient runs as text in a chosen form and prepares finished markup for the clipboard.
 * generateMarkup computes the runs, returns early on overflow, and otherwise passes them to
 * writeMarkup, which picks the writer. clipboardHtml starts from markup instead: BBCode and MFM
 * are parsed into pieces and rewritten as spans. No state is kept between calls.
 */
#include "gradient/outputform.h"

#include "gradient/bbcodemarkup.h"
#include "gradient/fontmarkup.h"
#include "gradient/mfmmarkup.h"
#include "gradient/spanmarkup.h"

#include <algorithm>

bool isHtmlForm(OutputForm form)
{
    return form == OutputForm::FontTags || form == OutputForm::SpanStyles;
}

bool escapesByDefault(OutputForm form)
{
    return form != OutputForm::FontTags;
}

bool holdsMarkup(QStringView text, OutputForm form)
{
    switch (form) {
    case OutputForm::FontTags:
    case OutputForm::SpanStyles:
        return holdsHtmlMarkup(text);
    case OutputForm::BBCode:
        return text.contains(u'[') || text.contains(u']');
    case OutputForm::Mfm:
        // One listed character is enough, so "a:b" counts as markup here though it forms no tag.
        return std::any_of(text.begin(), text.end(),
                           [](QChar c) { return mfmMarkupCharacters.contains(c); });
    }
    return false;
}

QString writeMarkup(const QList<GradientRun> &runs, OutputForm form, const MarkupOptions &options)
{
    switch (form) {
    case OutputForm::FontTags:
        return writeFontMarkup(runs, options);
    case OutputForm::SpanStyles:
        return writeSpanMarkup(runs, options);
    case OutputForm::BBCode:
        return writeBBCode(runs, options);
    case OutputForm::Mfm:
        return writeMfm(runs, options);
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // when a new form has no case.
    return writeFontMarkup(runs, options);
}

GradientMarkup generateMarkup(QStringView source, const GradientSettings &settings, OutputForm form,
                              const MarkupOptions &options)
{
    const GradientRuns gradient = gradientRuns(source, settings);
    if (gradient.overflow)
        return overflowMarkup();
    return {writeMarkup(gradient.runs, form, options), false, 0};
}

QString clipboardHtml(QStringView markup, OutputForm form)
{
    QString html = QStringLiteral("<meta charset=\"utf-8\">");
    if (isHtmlForm(form)) {
        html += markup;
        return html;
    }
    // Whatever is neither HTML nor BBCode is read as MFM, so a further form needs its own reader
    // here.
    html += writeSpanPieces(form == OutputForm::BBCode ? readBBCode(markup) : readMfm(markup));
    return html;
}
