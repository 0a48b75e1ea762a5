/*
 * Writes gradient runs as HTML font elements and reads such markup back into runs. On the way out
 * FontSyntax supplies the tags, text and breaks, while writeWithSyntax decides which runs share an
 * element. On the way in readFontMarkup walks the text once from the front and takes one break,
 * blank or element at each step. The two directions mirror each other, so a change to the form of
 * a tag or a break has to be made in both.
 */
#include "gradient/fontmarkup.h"

#include "core/colourtext.h"

namespace {

constexpr QStringView FontTag = u"<font color=#";
constexpr QStringView FontTail = u"</font>";
constexpr QStringView Br = u"<br>";
constexpr QStringView CrLf = u"\r\n";

// Where the font element whose content begins the text ends: at the
// </font> that closes it, past the font elements of a line's own HTML
// inside it; -1 when it is left open.
qsizetype closingTag(QStringView content)
{
    // The font elements opened inside the content and not yet closed. With one nested element, its
    // opening tag raises depth to 1, the first closing tag lowers it to 0, and the second, met at
    // depth 0, is the one returned.
    int depth = 0;
    for (qsizetype pos = content.indexOf(u'<'); pos >= 0; pos = content.indexOf(u'<', pos + 1)) {
        const QStringView tag = content.sliced(pos);
        if (tag.startsWith(FontTail, Qt::CaseInsensitive)) {
            if (depth == 0)
                return pos;
            --depth;
        } else if (tag.startsWith(u"<font", Qt::CaseInsensitive) &&
                   (tag.size() == 5 || tag[5] == u'>' || tag[5].isSpace())) {
            // The tag's name must end right after "font", so a longer name such as "fontsize" is
            // not counted and cannot use up a closing tag.
            ++depth;
        }
    }
    return -1;
}

GradientRun lineBreak(QStringView characters)
{
    return {characters.toString(), {}, true};
}

class FontSyntax : public MarkupSyntax
{
public:
    using MarkupSyntax::MarkupSyntax;

    void openElement(QString &out, const ColourComponents &colour) const override
    {
        out += FontTag;
        out += colourText(colour);
        out += u'>';
    }
    void closeElement(QString &out) const override { out += FontTail; }
    void appendText(QString &out, QStringView text, const ColourComponents &,
                    bool escape) const override
    {
        appendHtmlText(out, text, escape);
    }
    bool holdsMarkup(QStringView text) const override { return holdsHtmlMarkup(text); }
    void appendLineBreak(QString &out, QStringView characters) const override
    {
        // Taken one by one, a CR LF gives the br tag and then CR LF, a lone CR the tag alone, and
        // a lone LF only CR LF. The reader tells the three breaks apart by this.
        for (QChar c : characters)
            out += c == u'\r' ? QStringView(u"<br>") : QStringView(u"\r\n");
    }
    // Without this, writeWithSyntax would skip an empty line's run and the line would lose its
    // element.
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
    return writeWithSyntax(runs, options, FontSyntax(options.shortColours));
}

GradientMarkup GenerateGradientMarkup(QStringView source, qint16 color1Red, qint16 color1Green,
                                      qint16 color1Blue, qint16 color2Red, qint16 color2Green,
                                      qint16 color2Blue, qint16 foldBack, qint16 stepCount,
                                      qint16 perLine)
{
    // The settings not given here keep their defaults, sRGB without stops and with blanks
    // coloured, which selects the design's own arithmetic.
    const GradientSettings settings{{color1Red, color1Green, color1Blue},
                                    {color2Red, color2Green, color2Blue},
                                    foldBack,
                                    stepCount,
                                    perLine};
    const GradientRuns gradient = gradientRuns(source, settings);
    if (gradient.overflow)
        return overflowMarkup();
    return {writeFontMarkup(gradient.runs), false, 0};
}

std::optional<QList<GradientRun>> readFontMarkup(QStringView markup)
{
    QList<GradientRun> runs;
    qsizetype pos = 0;
    while (pos < markup.size()) {
        const QStringView rest = markup.sliced(pos);
        if (rest.startsWith(Br)) {
            // Left for the next turn of the loop, this CR LF would come back as a second break, a
            // lone LF.
            const bool crLf = rest.sliced(Br.size()).startsWith(CrLf);
            runs.append(lineBreak(crLf ? u"\r\n" : u"\r"));
            pos += Br.size() + (crLf ? CrLf.size() : 0);
        } else if (rest.startsWith(CrLf)) {
            runs.append(lineBreak(u"\n"));
            pos += CrLf.size();
        } else if (isBlank(rest.first(1))) {
            // A blank left without a colour, between the units.
            runs.append({rest.first(1).toString(), {}, false, true});
            // Each blank character becomes a run of its own, so two spaces in a row give two runs.
            ++pos;
        } else if (rest.startsWith(FontTag)) {
            const qsizetype digits = FontTag.size();
            // The length is checked before the index is used. The opening takes 13 characters, so
            // the digits stand at 13 to 18, the closing bracket at 19, and the content begins at
            // 20.
            if (rest.size() < digits + 7 || rest[digits + 6] != u'>')
                return std::nullopt;
            const std::optional<ColourComponents> colour = readHexColour(rest.sliced(digits, 6));
            const QStringView inside = rest.sliced(digits + 7);
            const qsizetype tail = closingTag(inside);
            if (!colour || tail < 0)
                return std::nullopt;
            runs.append({inside.first(tail).toString(), *colour, false});
            // For a unit of one character this moves on by 13 + 7 + 1 + 7 = 28, just past its
            // closing tag.
            pos += digits + 7 + tail + FontTail.size();
        } else {
            return std::nullopt;
        }
    }
    return runs;
}
