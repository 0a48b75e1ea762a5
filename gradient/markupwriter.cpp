#include "gradient/markupwriter.h"

#include <algorithm>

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
    // breaks and blanks after its last unit: they go inside it if the next
    // unit joins it, after it otherwise.
    bool open = false;
    ColourComponents openColour;
    QList<const GradientRun *> pendingBreaks;
    auto appendUncoloured = [&](const GradientRun &run, bool inside) {
        if (run.lineBreak)
            syntax.appendLineBreak(out, run.text);
        else if (inside)
            syntax.appendText(out, run.text, openColour, options.escape);
        else
            out += run.text; // blanks are markup in no form
    };
    auto flushBreaks = [&](bool inside) {
        for (const GradientRun *run : pendingBreaks)
            appendUncoloured(*run, inside);
        pendingBreaks.clear();
    };

    for (const GradientRun &run : runs) {
        if (run.lineBreak || run.blank) {
            if (open)
                pendingBreaks.append(&run);
            else
                appendUncoloured(run, false);
            continue;
        }
        if (run.text.isEmpty() && !syntax.keepsEmptyUnits())
            continue;
        if (!open || openColour != run.colour) {
            if (open)
                syntax.closeElement(out);
            flushBreaks(false);
            syntax.openElement(out, run.colour);
            open = true;
            openColour = run.colour;
        }
        flushBreaks(true);
        syntax.appendText(out, run.text, run.colour, options.escape);
        if (!options.mergeSameColours) {
            syntax.closeElement(out);
            open = false;
        }
    }
    if (open)
        syntax.closeElement(out);
    flushBreaks(false);
    return out;
}

QString MarkupSyntax::colourText(const ColourComponents &colour) const
{
    return m_shortColours ? formatShortColourText(colour) : formatColourText(colour);
}

void appendHtmlText(QString &out, QStringView text, bool escape)
{
    if (escape)
        out += escapeHtmlText(text);
    else
        out += text;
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

void appendPieceText(QList<MarkupPiece> &pieces, QStringView text,
                     const std::optional<ColourComponents> &colour)
{
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            const qsizetype length = text.sliced(i).startsWith(u"\r\n") ? 2 : 1;
            pieces.append({text.sliced(i, length).toString(), std::nullopt, true});
            i += length;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        if (!pieces.isEmpty() && !pieces.back().lineBreak && pieces.back().colour == colour)
            pieces.back().text += text.sliced(i, end - i);
        else
            pieces.append({text.sliced(i, end - i).toString(), colour, false});
        i = end;
    }
}

std::optional<ColourComponents> readHexColour(QStringView digits)
{
    const auto isHexDigit = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    if ((digits.size() != 3 && digits.size() != 6) ||
        !std::all_of(digits.begin(), digits.end(), isHexDigit))
        return std::nullopt;
    const int step = int(digits.size() / 3);
    int value[3];
    for (int i = 0; i < 3; ++i) {
        value[i] = digits.sliced(i * step, step).toInt(nullptr, 16);
        if (step == 1)
            value[i] *= 17;
    }
    return ColourComponents{value[0], value[1], value[2]};
}
