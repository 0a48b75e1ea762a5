#include "gradient/markupwriter.h"

QString writeWithSyntax(const QList<GradientRun> &runs, const MarkupOptions &options,
                        const MarkupSyntax &syntax)
{
    qsizetype size = 0;
    for (const GradientRun &run : runs)
        size += run.lineBreak ? syntax.lineBreakSize() * run.text.size()
                              : syntax.elementSize() + run.text.size();
    QString out;
    out.reserve(size);

    // The colour of the element that is open, and, while merging, the line
    // breaks after its last unit: they go inside it if the next unit joins
    // it, after it otherwise.
    bool open = false;
    ColourComponents openColour;
    QList<QStringView> pendingBreaks;
    auto flushBreaks = [&] {
        for (QStringView characters : pendingBreaks)
            syntax.appendLineBreak(out, characters);
        pendingBreaks.clear();
    };

    for (const GradientRun &run : runs) {
        if (run.lineBreak) {
            if (open)
                pendingBreaks.append(run.text);
            else
                syntax.appendLineBreak(out, run.text);
            continue;
        }
        if (run.text.isEmpty() && !syntax.keepsEmptyUnits())
            continue;
        if (!open || openColour != run.colour) {
            if (open)
                syntax.closeElement(out);
            flushBreaks();
            syntax.openElement(out, run.colour);
            open = true;
            openColour = run.colour;
        }
        flushBreaks();
        syntax.appendText(out, run.text, run.colour, options.escape);
        if (!options.mergeSameColours) {
            syntax.closeElement(out);
            open = false;
        }
    }
    if (open)
        syntax.closeElement(out);
    flushBreaks();
    return out;
}

QString escapeHtmlText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'&')
            out += u"&amp;";
        else if (c == u'<')
            out += u"&lt;";
        else if (c == u'>')
            out += u"&gt;";
        else
            out += c;
    }
    return out;
}
