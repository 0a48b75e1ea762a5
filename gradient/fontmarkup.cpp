#include "gradient/fontmarkup.h"

namespace {

constexpr QStringView FontTag = u"<font color=#";
constexpr QStringView FontTail = u"</font>";
// A unit's markup beyond its characters: the tag, six digits, '>' and the tail.
constexpr qsizetype UnitFrame = FontTag.size() + 6 + 1 + FontTail.size();

} // namespace

QString writeFontMarkup(const QList<GradientRun> &runs)
{
    // Room for every unit's frame, and for every break character growing to
    // four, as a CR does.
    qsizetype size = 0;
    for (const GradientRun &run : runs)
        size += run.lineBreak ? 4 * run.text.size() : UnitFrame + run.text.size();
    QString markup;
    markup.reserve(size);

    for (const GradientRun &run : runs) {
        if (run.lineBreak) {
            for (QChar c : run.text)
                markup += c == u'\r' ? QStringView(u"<br>") : QStringView(u"\r\n");
        } else {
            markup += FontTag;
            markup += formatColourText(run.colour);
            markup += u'>';
            markup += run.text;
            markup += FontTail;
        }
    }
    return markup;
}
