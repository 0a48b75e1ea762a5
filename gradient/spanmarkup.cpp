/*
 * Writes coloured text as HTML spans by two routes that share SpanSyntax, so both give the same
 * tags and breaks. writeSpanMarkup hands the syntax to writeWithSyntax together with the caller's
 * options. writeSpanPieces calls it directly, piece by piece, and escapes whatever the options of
 * the source were.
 */
#include "gradient/spanmarkup.h"

#include "core/colourtext.h"

namespace {

constexpr QStringView SpanTag = u"<span style=\"color:#";
constexpr QStringView SpanTagEnd = u"\">";
constexpr QStringView SpanTail = u"</span>";
constexpr QStringView LineBreak = u"<br>\r\n";

class SpanSyntax : public MarkupSyntax
{
public:
    using MarkupSyntax::MarkupSyntax;

    void openElement(QString &out, const ColourComponents &colour) const override
    {
        out += SpanTag;
        out += colourText(colour);
        out += SpanTagEnd;
    }
    void closeElement(QString &out) const override { out += SpanTail; }
    void appendText(QString &out, QStringView text, const ColourComponents &,
                    bool escape) const override
    {
        appendHtmlText(out, text, escape);
    }
    bool holdsMarkup(QStringView text) const override { return holdsHtmlMarkup(text); }
    // The break's own characters are ignored, so a lone LF also comes out as <br> CR LF.
    void appendLineBreak(QString &out, QStringView) const override { out += LineBreak; }
    qsizetype elementSize() const override
    {
        // The 6 stands for the digits of RRGGBB: 20 + 6 + 2 + 7 = 35 characters around the text.
        return SpanTag.size() + 6 + SpanTagEnd.size() + SpanTail.size();
    }
    qsizetype lineBreakSize() const override { return LineBreak.size(); }
};

} // namespace

QString writeSpanMarkup(const QList<GradientRun> &runs, const MarkupOptions &options)
{
    return writeWithSyntax(runs, options, SpanSyntax(options.shortColours));
}

QString writeSpanPieces(const QList<MarkupPiece> &pieces)
{
    const SpanSyntax syntax;
    QString out;
    for (const MarkupPiece &piece : pieces) {
        // Tested before the colour, so a break stands outside any span even if its piece has a
        // colour.
        if (piece.lineBreak) {
            syntax.appendLineBreak(out, piece.text);
        } else if (piece.colour) {
            syntax.openElement(out, *piece.colour);
            syntax.appendText(out, piece.text, *piece.colour, true);
            syntax.closeElement(out);
        } else {
            out += escapeHtmlText(piece.text);
        }
    }
    return out;
}
