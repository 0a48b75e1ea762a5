/*
 * Writes coloured runs as HTML font elements by giving the shared writeWithSyntax the tags, the
 * text escaping and the line breaks of that format.
 */
#include "gradient/fontmarkup.h"

#include "core/colourtext.h"

namespace {

constexpr QStringView FontTag = u"<font color=#";
constexpr QStringView FontTail = u"</font>";

class FontSyntax : public MarkupSyntax
{
public:
    void openElement(QString &out, const ColourComponents &colour) const override
    {
        out += FontTag;
        out += formatColourText(colour);
        out += u'>';
    }
    void closeElement(QString &out) const override { out += FontTail; }
    // The colour goes unused, since escaping here never has to close and reopen the element.
    void appendText(QString &out, QStringView text, const ColourComponents &,
                    bool escape) const override
    {
        appendHtmlText(out, text, escape);
    }
    // Each character is translated by itself: CR LF gives <br> and CR LF, a lone CR only <br>, a
    // lone LF only a CR LF.
    void appendLineBreak(QString &out, QStringView characters) const override
    {
        for (QChar c : characters)
            out += c == u'\r' ? QStringView(u"<br>") : QStringView(u"\r\n");
    }
    bool keepsEmptyUnits() const override { return true; }
    // The tag, six digits, '>' and the tail; a break character grows to four
    // at most, as a CR does.
    qsizetype elementSize() const override { return FontTag.size() + 6 + 1 + FontTail.size(); }
    qsizetype lineBreakSize() const override { return 4; }
};

} // namespace

QString writeFontMarkup(const QList<GradientRun> &runs)
{
    return writeFontMarkup(runs, MarkupOptions{});
}

QString writeFontMarkup(const QList<GradientRun> &runs, const MarkupOptions &options)
{
    return writeWithSyntax(runs, options, FontSyntax());
}
