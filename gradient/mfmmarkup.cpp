#include "gradient/mfmmarkup.h"

#include "core/colourtext.h"

#include <algorithm>

namespace {

constexpr QStringView FnTag = u"$[fg.color=";
constexpr QStringView PlainOpen = u"<plain>";
constexpr QStringView PlainClose = u"</plain>";
constexpr QStringView LineBreak = u"\r\n";

class MfmSyntax : public MarkupSyntax
{
public:
    void openElement(QString &out, const ColourComponents &colour) const override
    {
        out += FnTag;
        out += formatColourText(colour);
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
    return writeWithSyntax(runs, options, MfmSyntax());
}
