/*
 * Parses font markup back into runs in one forward pass. At each position the text must begin with
 * a line break or a font element; the matching branch appends one run and moves past exactly what
 * it consumed. Anything else makes the whole reading fail, so a caller never gets partial runs. A
 * unit's content is not parsed, only scanned for the tag that closes it.
 */
#include "gradient/markupreader.h"

#include <algorithm>

namespace {

constexpr QStringView FontTag = u"<font color=#";
constexpr QStringView FontTail = u"</font>";
constexpr QStringView Br = u"<br>";
constexpr QStringView CrLf = u"\r\n";

// Six hexadecimal digits, the colour text RRGGBB of either case.
std::optional<ColourComponents> readDigits(QStringView text)
{
    auto isHexDigit = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
    };
    if (text.size() != 6 || !std::all_of(text.begin(), text.end(), isHexDigit))
        return std::nullopt;
    return readColourText(text);
}

// Where the font element whose content begins the text ends: at the
// </font> that closes it, past the font elements of a line's own HTML
// inside it; -1 when it is left open.
qsizetype closingTag(QStringView content)
{
    // Inner font elements opened and not yet closed. With one inner element, its closing tag takes
    // this from 1 to 0, and the next closing tag, met at 0, is the one returned.
    int depth = 0;
    for (qsizetype pos = content.indexOf(u'<'); pos >= 0; pos = content.indexOf(u'<', pos + 1)) {
        const QStringView tag = content.sliced(pos);
        if (tag.startsWith(FontTail, Qt::CaseInsensitive)) {
            if (depth == 0)
                return pos;
            --depth;
        } else if (tag.startsWith(u"<font", Qt::CaseInsensitive) &&
                   (tag.size() == 5 || tag[5] == u'>' || tag[5].isSpace())) {
            // The size test precedes tag[5], which does not exist when the text ends right after
            // the name. A longer name that merely begins with font is not counted.
            ++depth;
        }
    }
    return -1;
}

GradientRun lineBreak(QStringView characters)
{
    return {characters.toString(), {}, true};
}

} // namespace

std::optional<QList<GradientRun>> readFontMarkup(QStringView markup)
{
    QList<GradientRun> runs;
    qsizetype pos = 0;
    while (pos < markup.size()) {
        const QStringView rest = markup.sliced(pos);
        if (rest.startsWith(Br)) {
            // Looking ahead keeps the pair in one run: a br, CR LF and another CR LF give a CR LF
            // break and then an LF break.
            const bool crLf = rest.sliced(Br.size()).startsWith(CrLf);
            runs.append(lineBreak(crLf ? u"\r\n" : u"\r"));
            pos += Br.size() + (crLf ? CrLf.size() : 0);
        } else if (rest.startsWith(CrLf)) {
            runs.append(lineBreak(u"\n"));
            pos += CrLf.size();
        } else if (rest.startsWith(FontTag)) {
            const qsizetype digits = FontTag.size();
            // Six digits and the closing bracket must be there before they are indexed or sliced.
            if (rest.size() < digits + 7 || rest[digits + 6] != u'>')
                return std::nullopt;
            const std::optional<ColourComponents> colour = readDigits(rest.sliced(digits, 6));
            const QStringView inside = rest.sliced(digits + 7);
            const qsizetype tail = closingTag(inside);
            if (!colour || tail < 0)
                return std::nullopt;
            runs.append({inside.first(tail).toString(), *colour, false});
            pos += digits + 7 + tail + FontTail.size();
        } else {
            return std::nullopt;
        }
    }
    return runs;
}
