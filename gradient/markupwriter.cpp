#include "gradient/markupwriter.h"

#include <algorithm>

void MarkupSyntax::writeElement(QString &out, const ColourComponents &colour,
                                const QList<ElementPiece> &pieces, bool escape) const
{
    openElement(out, colour);
    for (const ElementPiece &piece : pieces) {
        if (piece.lineBreak)
            appendLineBreak(out, piece.text);
        else
            appendText(out, piece.text, colour, escape);
    }
    closeElement(out);
}

QString writeWithSyntax(const QList<GradientRun> &runs, const MarkupOptions &options,
                        const MarkupSyntax &syntax)
{
    qsizetype size = 0;
    for (const GradientRun &run : runs)
        size += run.lineBreak ? syntax.lineBreakSize() * run.text.size()
                              : syntax.elementSize() + run.text.size();
    QString out;
    out.reserve(size);

    // The element being gathered: its colour, its pieces, and the line breaks
    // after its last unit, which go inside it if the next unit joins it,
    // after it otherwise. A unit that must stand alone joins none.
    bool open = false;
    bool openAlone = false;
    ColourComponents openColour;
    QList<ElementPiece> pieces;
    QList<QStringView> pendingBreaks;
    auto flushBreaks = [&] {
        for (QStringView characters : pendingBreaks)
            syntax.appendLineBreak(out, characters);
        pendingBreaks.clear();
    };
    auto close = [&] {
        if (open)
            syntax.writeElement(out, openColour, pieces, options.escape);
        open = false;
        pieces.clear();
        flushBreaks();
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
        const bool alone = !options.mergeSameColours ||
                           (!options.escape && syntax.holdsMarkup(run.text));
        if (open && (alone || openAlone || openColour != run.colour))
            close();
        if (!open) {
            open = true;
            openAlone = alone;
            openColour = run.colour;
        }
        for (QStringView characters : std::as_const(pendingBreaks))
            pieces.append({characters, true});
        pendingBreaks.clear();
        pieces.append({run.text, false});
    }
    close();
    return out;
}

bool holdsHtmlMarkup(QStringView text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c == u'&' || c == u'<' || c == u'>'; });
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
