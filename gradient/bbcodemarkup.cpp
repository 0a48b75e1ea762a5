#include "gradient/bbcodemarkup.h"

#include "core/colourtext.h"

namespace {

constexpr QStringView ColorTag = u"[color=#";
constexpr QStringView ColorTail = u"[/color]";
constexpr QStringView LineBreak = u"\r\n";

class BBCodeSyntax : public MarkupSyntax
{
public:
    void openElement(QString &out, const ColourComponents &colour) const override
    {
        out += ColorTag;
        out += formatColourText(colour);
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
    return writeWithSyntax(runs, options, BBCodeSyntax());
}
