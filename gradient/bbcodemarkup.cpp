#include "gradient/bbcodemarkup.h"

#include "core/colourtext.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr QStringView ColorTag = u"[color=#";
constexpr QStringView ColorTail = u"[/color]";
constexpr QStringView LineBreak = u"\r\n";

class BBCodeSyntax : public MarkupSyntax
{
public:
    using MarkupSyntax::MarkupSyntax;

    void openElement(QString &out, const ColourComponents &colour) const override
    {
        out += ColorTag;
        out += colourText(colour);
        out += u']';
    }
    void closeElement(QString &out) const override { out += ColorTail; }
    void appendText(QString &out, QStringView text, const ColourComponents &colour,
                    bool escape) const override
    {
        if (!escape) {
            out += text;
            return;
        }
        // Inside an element the markup ends in "[" only where its text does:
        // the opening tag ends in "]".
        for (QChar c : text) {
            if (out.endsWith(u'[')) {
                closeElement(out);
                openElement(out, colour);
            }
            out += c;
        }
    }
    void appendLineBreak(QString &out, QStringView) const override { out += LineBreak; }
    qsizetype elementSize() const override { return ColorTag.size() + 7 + ColorTail.size(); }
    qsizetype lineBreakSize() const override { return LineBreak.size(); }
};

} // namespace

QString writeBBCode(const QList<GradientRun> &runs, const MarkupOptions &options)
{
    return writeWithSyntax(runs, options, BBCodeSyntax(options.shortColours));
}

namespace {

// A tag of a pair, where it stands in the markup and, opening, its colour.
struct PairTag {
    qsizetype start;
    qsizetype end;
    bool open;
    ColourComponents colour;
};

} // namespace

QList<MarkupPiece> readBBCode(QStringView markup)
{
    static const QRegularExpression openTag(
        QStringLiteral("\\[color=([\"']?)#([0-9a-f]{6}|[0-9a-f]{3})\\1\\]"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression closeTag(QStringLiteral("\\[/color\\]"),
                                             QRegularExpression::CaseInsensitiveOption);

    // First the tags that pair up, each [/color] with the nearest open tag
    // before it that is still open.
    QList<PairTag> pairs;
    QList<PairTag> opened;
    for (qsizetype i = markup.indexOf(u'['); i >= 0; i = markup.indexOf(u'[', i)) {
        const auto anchored = QRegularExpression::AnchorAtOffsetMatchOption;
        const QRegularExpressionMatch open =
            openTag.match(markup, i, QRegularExpression::NormalMatch, anchored);
        if (open.hasMatch()) {
            opened.append({i, open.capturedEnd(), true, *readHexColour(open.capturedView(2))});
            i = open.capturedEnd();
            continue;
        }
        const QRegularExpressionMatch close =
            closeTag.match(markup, i, QRegularExpression::NormalMatch, anchored);
        if (close.hasMatch() && !opened.isEmpty()) {
            pairs.append(opened.takeLast());
            pairs.append({i, close.capturedEnd(), false, {}});
            i = close.capturedEnd();
            continue;
        }
        ++i;
    }
    std::sort(pairs.begin(), pairs.end(),
              [](const PairTag &a, const PairTag &b) { return a.start < b.start; });

    // Then the text between them, in the colour of the innermost open pair.
    QList<MarkupPiece> pieces;
    QList<ColourComponents> colours;
    qsizetype at = 0;
    for (const PairTag &tag : pairs) {
        appendPieceText(pieces, markup.sliced(at, tag.start - at),
                        colours.isEmpty() ? std::nullopt : std::optional(colours.back()));
        if (tag.open)
            colours.append(tag.colour);
        else
            colours.removeLast();
        at = tag.end;
    }
    appendPieceText(pieces, markup.sliced(at), std::nullopt);
    return pieces;
}
