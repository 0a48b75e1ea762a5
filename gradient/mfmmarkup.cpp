#include "gradient/mfmmarkup.h"

#include "core/colourtext.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr QStringView FnTag = u"$[fg.color=";
constexpr QStringView PlainOpen = u"<plain>";
constexpr QStringView PlainClose = u"</plain>";
constexpr QStringView LineBreak = u"\r\n";

class MfmSyntax : public MarkupSyntax
{
public:
    using MarkupSyntax::MarkupSyntax;

    void openElement(QString &out, const ColourComponents &colour) const override
    {
        out += FnTag;
        out += colourText(colour);
        out += u' ';
    }
    void closeElement(QString &out) const override { out += u']'; }
    void appendText(QString &out, QStringView text, const ColourComponents &,
                    bool escape) const override
    {
        if (escape)
            out += mfmPlainText(text);
        else
            out += text;
    }
    void appendLineBreak(QString &out, QStringView) const override { out += LineBreak; }
    qsizetype elementSize() const override { return FnTag.size() + 6 + 2; }
    qsizetype lineBreakSize() const override { return LineBreak.size(); }
};

} // namespace

QString mfmPlainText(QStringView text)
{
    const bool markup = std::any_of(text.begin(), text.end(),
                                    [](QChar c) { return mfmMarkupCharacters.contains(c); });
    if (!markup)
        return text.toString();
    QString out;
    out.reserve(text.size() + PlainOpen.size() + PlainClose.size());
    out += PlainOpen;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(PlainClose); at >= 0; at = text.indexOf(PlainClose, at + 1)) {
        out += text.sliced(from, at + 1 - from);
        out += PlainClose;
        out += PlainOpen;
        from = at + 1;
    }
    out += text.sliced(from);
    out += PlainClose;
    return out;
}

QString writeMfm(const QList<GradientRun> &runs, const MarkupOptions &options)
{
    return writeWithSyntax(runs, options, MfmSyntax(options.shortColours));
}

namespace {

// What the reading finds: the head or the "]" of a function that has both,
// or the whole of a plain text.
struct Mark {
    enum Kind { Open, Close, Plain };
    qsizetype start;
    qsizetype end;
    Kind kind;
    // Open: the colour it gives its content, or none to keep the one around it.
    std::optional<ColourComponents> colour;
    QStringView text; // Plain: its content
};

// The colour of an fg function's color argument, as Misskey reads it.
std::optional<ColourComponents> fgColour(QStringView arguments)
{
    constexpr ColourComponents Fallback{255, 0, 0};
    for (QStringView argument : arguments.tokenize(u',')) {
        if (!argument.startsWith(u"color="))
            continue;
        const QStringView value = argument.sliced(6);
        if (value.size() == 4)
            return readHexColour(value.first(3)).value_or(Fallback);
        if (value.size() == 5 && readHexColour(value.first(3)) && readHexColour(value.last(3)))
            return std::nullopt; // five digits: no colour a browser takes
        return readHexColour(value).value_or(Fallback);
    }
    return Fallback;
}

// A plain text at i: its mark, or nothing when there is none.
std::optional<Mark> plainAt(QStringView markup, qsizetype i)
{
    if (!markup.sliced(i).startsWith(PlainOpen))
        return std::nullopt;
    const qsizetype close = markup.indexOf(PlainClose, i + PlainOpen.size());
    if (close < 0)
        return std::nullopt;
    QStringView content = markup.sliced(i + PlainOpen.size(), close - i - PlainOpen.size());
    for (QStringView newLine : {u"\r\n", u"\r", u"\n"}) {
        if (content.startsWith(newLine)) {
            content = content.sliced(newLine.size());
            break;
        }
    }
    for (QStringView newLine : {u"\r\n", u"\r", u"\n"}) {
        if (content.endsWith(newLine)) {
            content.chop(newLine.size());
            break;
        }
    }
    if (content.isEmpty())
        return std::nullopt;
    return Mark{i, close + PlainClose.size(), Mark::Plain, std::nullopt, content};
}

} // namespace

QList<MarkupPiece> readMfm(QStringView markup)
{
    static const QRegularExpression head(
        QStringLiteral("\\$\\[([a-z0-9_]+)(?:\\.([a-z0-9_]+(?:=[a-z0-9_.-]+)?"
                       "(?:,[a-z0-9_]+(?:=[a-z0-9_.-]+)?)*))? "),
        QRegularExpression::CaseInsensitiveOption);

    // First the marks: plain texts, and the functions whose "]" comes, each
    // "]" closing the innermost function still open that has content.
    QList<Mark> marks;
    QList<Mark> opened;
    qsizetype i = 0;
    while (i < markup.size()) {
        const QChar c = markup[i];
        if (c == u'<') {
            if (const std::optional<Mark> plain = plainAt(markup, i)) {
                marks.append(*plain);
                i = plain->end;
                continue;
            }
        } else if (c == u'$') {
            const QRegularExpressionMatch match =
                head.match(markup, i, QRegularExpression::NormalMatch,
                           QRegularExpression::AnchorAtOffsetMatchOption);
            if (match.hasMatch()) {
                const bool fg = match.capturedView(1) == u"fg";
                opened.append({i,
                               match.capturedEnd(),
                               Mark::Open,
                               fg ? fgColour(match.capturedView(2)) : std::nullopt,
                               {}});
                i = match.capturedEnd();
                continue;
            }
        } else if (c == u']') {
            // A function with nothing inside is no function: its head is text.
            while (!opened.isEmpty() && opened.back().end == i)
                opened.removeLast();
            if (!opened.isEmpty()) {
                marks.append(opened.takeLast());
                marks.append({i, i + 1, Mark::Close, std::nullopt, {}});
            }
        }
        ++i;
    }
    std::sort(marks.begin(), marks.end(),
              [](const Mark &a, const Mark &b) { return a.start < b.start; });

    // Then the text between them, in the colour of the innermost function.
    QList<MarkupPiece> pieces;
    QList<std::optional<ColourComponents>> colours;
    auto current = [&colours] { return colours.isEmpty() ? std::nullopt : colours.back(); };
    qsizetype at = 0;
    for (const Mark &mark : marks) {
        appendPieceText(pieces, markup.sliced(at, mark.start - at), current());
        if (mark.kind == Mark::Open)
            colours.append(mark.colour ? mark.colour : current());
        else if (mark.kind == Mark::Close)
            colours.removeLast();
        else
            appendPieceText(pieces, mark.text, current());
        at = mark.end;
    }
    appendPieceText(pieces, markup.sliced(at), std::nullopt);
    return pieces;
}
