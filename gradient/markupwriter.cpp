/*
 * Turns runs into markup of any form a MarkupSyntax describes, and holds the helpers for HTML
 * text, pieces of text and colour values. writeWithSyntax makes one pass over the runs, gathers
 * units into an element while they may share it, and hands each finished element to writeElement,
 * which calls the syntax for the opening, the contents and the closing. The piece helpers work the
 * other way, building a list of coloured texts and line breaks by adding to its last entry where
 * they can. The colour readers return nothing for a value they do not know, so callers must check
 * the result.
 */
#include "gradient/markupwriter.h"

#include <algorithm>

// Blanks gathered between two units arrive here as ordinary text pieces, so they go through
// appendText and stand inside the element.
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
    // Only an estimate to save reallocations: every unit is counted as if it had its own element,
    // and escaping can make the text longer than this.
    qsizetype size = 0;
    for (const GradientRun &run : runs)
        size += run.lineBreak ? syntax.lineBreakSize() * run.text.size()
                              : syntax.elementSize() + run.text.size();
    QString out;
    out.reserve(size);

    // The element being gathered: its colour, its pieces, and the line breaks
    // and blanks after its last unit, which go inside it if the next unit
    // joins it, after it otherwise. A unit that must stand alone joins none.
    bool open = false;
    // Remembered with the open element, because a unit that stands alone must also keep the next
    // one out, even if that one could be merged.
    bool openAlone = false;
    ColourComponents openColour;
    QList<ElementPiece> pieces;
    // These point into runs, which stays unchanged for the whole call.
    QList<const GradientRun *> pending;
    // Ends the element first and then writes what waited behind it, which keeps the order of the
    // source. With no element open it writes nothing, since runs wait only while one is open.
    auto close = [&] {
        if (open)
            syntax.writeElement(out, openColour, pieces, options.escape);
        open = false;
        pieces.clear();
        for (const GradientRun *run : std::as_const(pending)) {
            if (run->lineBreak)
                syntax.appendLineBreak(out, run->text);
            else
                out += run->text; // blanks are markup in no form
        }
        pending.clear();
    };

    for (const GradientRun &run : runs) {
        if (run.lineBreak || run.blank) {
            // Whether this belongs inside the element is known only when the next unit comes.
            // Between two red units, merged, a break lands inside their shared element; before a
            // blue unit it follows the red one's closing.
            if (open)
                pending.append(&run);
            else if (run.lineBreak)
                syntax.appendLineBreak(out, run.text);
            else
                out += run.text;
            continue;
        }
        // Skipped before anything is closed, so an empty unit does not keep its neighbours of one
        // colour from sharing an element.
        if (run.text.isEmpty() && !syntax.keepsEmptyUnits())
            continue;
        // Unescaped markup in a unit could open or close tags of its own, so it shares no element.
        // Once escaped it is plain text and may be merged.
        const bool alone = !options.mergeSameColours ||
                           (!options.escape && syntax.holdsMarkup(run.text));
        // Past this point an element still open is one that the unit joins.
        if (open && (alone || openAlone || openColour != run.colour))
            close();
        if (!open) {
            open = true;
            openAlone = alone;
            openColour = run.colour;
        }
        // Has entries only when the unit joins the open element, as close() has emptied the list
        // otherwise. They go in ahead of the unit, in source order.
        for (const GradientRun *between : std::as_const(pending))
            pieces.append({between->text, between->lineBreak});
        pending.clear();
        pieces.append({run.text, false});
    }
    // The last element has no following unit to close it, and breaks or blanks may still be
    // waiting behind it.
    close();
    return out;
}

QString MarkupSyntax::colourText(const ColourComponents &colour) const
{
    return m_shortColours ? formatShortColourText(colour) : formatColourText(colour);
}

// Looks for the characters that escapeHtmlText replaces and does not parse, so the text "a < b"
// counts as markup too.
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

// A single pass, so the ampersands it writes are not escaped again, while one already in the text
// is: "&lt;" becomes "&amp;lt;". Quotation marks stay as they are, which suits text between tags
// but not attribute values.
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

// Splits the text at its line breaks and adds it to the pieces, so that no piece mixes text and a
// break. "ab", CR LF, "cd" added to an empty list gives three pieces; an empty text adds none.
void appendPieceText(QList<MarkupPiece> &pieces, QStringView text,
                     const std::optional<ColourComponents> &colour, const MarkupStyle &style)
{
    qsizetype i = 0;
    while (i < text.size()) {
        // The LF of a CR LF that the text before ended in.
        if (i == 0 && text[i] == u'\n' && !pieces.isEmpty() && pieces.back().lineBreak &&
            pieces.back().text == u"\r") {
            // Text may arrive in parts that split a CR LF. Without this, "a" CR followed by LF "b"
            // would give two breaks instead of one.
            pieces.back().text += u'\n';
            ++i;
            continue;
        }
        if (text[i] == u'\r' || text[i] == u'\n') {
            // A CR LF is taken whole, so an LF met later in the same text is a break of its own.
            const qsizetype length = text.sliced(i).startsWith(u"\r\n") ? 2 : 1;
            pieces.append({text.sliced(i, length).toString(), std::nullopt, true, {}});
            i += length;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        // Text of the same colour and style continues the last piece, even across calls. A break
        // is never continued this way, so text after it starts a new piece.
        if (!pieces.isEmpty() && !pieces.back().lineBreak && pieces.back().colour == colour &&
            pieces.back().style == style)
            pieces.back().text += text.sliced(i, end - i);
        else
            pieces.append({text.sliced(i, end - i).toString(), colour, false, style});
        i = end;
    }
}

// Adds nothing to an empty list or after a break, so calling it twice ends the line once and makes
// no blank line.
void endPieceLine(QList<MarkupPiece> &pieces)
{
    if (!pieces.isEmpty() && !pieces.back().lineBreak)
        pieces.append({QStringLiteral("\n"), std::nullopt, true, {}});
}

namespace {

// CSS's named colours, sorted by name.
constexpr std::pair<const char16_t *, quint32> CssColourNames[] = {
    {u"aliceblue", 0xF0F8FF}, {u"antiquewhite", 0xFAEBD7}, {u"aqua", 0x00FFFF},
    {u"aquamarine", 0x7FFFD4}, {u"azure", 0xF0FFFF}, {u"beige", 0xF5F5DC},
    {u"bisque", 0xFFE4C4}, {u"black", 0x000000}, {u"blanchedalmond", 0xFFEBCD},
    {u"blue", 0x0000FF}, {u"blueviolet", 0x8A2BE2}, {u"brown", 0xA52A2A},
    {u"burlywood", 0xDEB887}, {u"cadetblue", 0x5F9EA0}, {u"chartreuse", 0x7FFF00},
    {u"chocolate", 0xD2691E}, {u"coral", 0xFF7F50}, {u"cornflowerblue", 0x6495ED},
    {u"cornsilk", 0xFFF8DC}, {u"crimson", 0xDC143C}, {u"cyan", 0x00FFFF},
    {u"darkblue", 0x00008B}, {u"darkcyan", 0x008B8B}, {u"darkgoldenrod", 0xB8860B},
    {u"darkgray", 0xA9A9A9}, {u"darkgreen", 0x006400}, {u"darkgrey", 0xA9A9A9},
    {u"darkkhaki", 0xBDB76B}, {u"darkmagenta", 0x8B008B}, {u"darkolivegreen", 0x556B2F},
    {u"darkorange", 0xFF8C00}, {u"darkorchid", 0x9932CC}, {u"darkred", 0x8B0000},
    {u"darksalmon", 0xE9967A}, {u"darkseagreen", 0x8FBC8F}, {u"darkslateblue", 0x483D8B},
    {u"darkslategray", 0x2F4F4F}, {u"darkslategrey", 0x2F4F4F}, {u"darkturquoise", 0x00CED1},
    {u"darkviolet", 0x9400D3}, {u"deeppink", 0xFF1493}, {u"deepskyblue", 0x00BFFF},
    {u"dimgray", 0x696969}, {u"dimgrey", 0x696969}, {u"dodgerblue", 0x1E90FF},
    {u"firebrick", 0xB22222}, {u"floralwhite", 0xFFFAF0}, {u"forestgreen", 0x228B22},
    {u"fuchsia", 0xFF00FF}, {u"gainsboro", 0xDCDCDC}, {u"ghostwhite", 0xF8F8FF},
    {u"gold", 0xFFD700}, {u"goldenrod", 0xDAA520}, {u"gray", 0x808080},
    {u"green", 0x008000}, {u"greenyellow", 0xADFF2F}, {u"grey", 0x808080},
    {u"honeydew", 0xF0FFF0}, {u"hotpink", 0xFF69B4}, {u"indianred", 0xCD5C5C},
    {u"indigo", 0x4B0082}, {u"ivory", 0xFFFFF0}, {u"khaki", 0xF0E68C},
    {u"lavender", 0xE6E6FA}, {u"lavenderblush", 0xFFF0F5}, {u"lawngreen", 0x7CFC00},
    {u"lemonchiffon", 0xFFFACD}, {u"lightblue", 0xADD8E6}, {u"lightcoral", 0xF08080},
    {u"lightcyan", 0xE0FFFF}, {u"lightgoldenrodyellow", 0xFAFAD2}, {u"lightgray", 0xD3D3D3},
    {u"lightgreen", 0x90EE90}, {u"lightgrey", 0xD3D3D3}, {u"lightpink", 0xFFB6C1},
    {u"lightsalmon", 0xFFA07A}, {u"lightseagreen", 0x20B2AA}, {u"lightskyblue", 0x87CEFA},
    {u"lightslategray", 0x778899}, {u"lightslategrey", 0x778899}, {u"lightsteelblue", 0xB0C4DE},
    {u"lightyellow", 0xFFFFE0}, {u"lime", 0x00FF00}, {u"limegreen", 0x32CD32},
    {u"linen", 0xFAF0E6}, {u"magenta", 0xFF00FF}, {u"maroon", 0x800000},
    {u"mediumaquamarine", 0x66CDAA}, {u"mediumblue", 0x0000CD}, {u"mediumorchid", 0xBA55D3},
    {u"mediumpurple", 0x9370DB}, {u"mediumseagreen", 0x3CB371}, {u"mediumslateblue", 0x7B68EE},
    {u"mediumspringgreen", 0x00FA9A}, {u"mediumturquoise", 0x48D1CC},
    {u"mediumvioletred", 0xC71585}, {u"midnightblue", 0x191970}, {u"mintcream", 0xF5FFFA},
    {u"mistyrose", 0xFFE4E1}, {u"moccasin", 0xFFE4B5}, {u"navajowhite", 0xFFDEAD},
    {u"navy", 0x000080}, {u"oldlace", 0xFDF5E6}, {u"olive", 0x808000},
    {u"olivedrab", 0x6B8E23}, {u"orange", 0xFFA500}, {u"orangered", 0xFF4500},
    {u"orchid", 0xDA70D6}, {u"palegoldenrod", 0xEEE8AA}, {u"palegreen", 0x98FB98},
    {u"paleturquoise", 0xAFEEEE}, {u"palevioletred", 0xDB7093}, {u"papayawhip", 0xFFEFD5},
    {u"peachpuff", 0xFFDAB9}, {u"peru", 0xCD853F}, {u"pink", 0xFFC0CB},
    {u"plum", 0xDDA0DD}, {u"powderblue", 0xB0E0E6}, {u"purple", 0x800080},
    {u"rebeccapurple", 0x663399}, {u"red", 0xFF0000}, {u"rosybrown", 0xBC8F8F},
    {u"royalblue", 0x4169E1}, {u"saddlebrown", 0x8B4513}, {u"salmon", 0xFA8072},
    {u"sandybrown", 0xF4A460}, {u"seagreen", 0x2E8B57}, {u"seashell", 0xFFF5EE},
    {u"sienna", 0xA0522D}, {u"silver", 0xC0C0C0}, {u"skyblue", 0x87CEEB},
    {u"slateblue", 0x6A5ACD}, {u"slategray", 0x708090}, {u"slategrey", 0x708090},
    {u"snow", 0xFFFAFA}, {u"springgreen", 0x00FF7F}, {u"steelblue", 0x4682B4},
    {u"tan", 0xD2B48C}, {u"teal", 0x008080}, {u"thistle", 0xD8BFD8},
    {u"tomato", 0xFF6347}, {u"turquoise", 0x40E0D0}, {u"violet", 0xEE82EE},
    {u"wheat", 0xF5DEB3}, {u"white", 0xFFFFFF}, {u"whitesmoke", 0xF5F5F5},
    {u"yellow", 0xFFFF00}, {u"yellowgreen", 0x9ACD32},
};

} // namespace

std::optional<ColourComponents> readCssColour(QStringView value)
{
    value = value.trimmed();
    if (value.startsWith(u'#')) {
        QStringView digits = value.sliced(1);
        // Four or eight digits end in the alpha, which must be digits too.
        const auto isHexDigit = [](QChar c) {
            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') ||
                   (c >= u'A' && c <= u'F');
        };
        // The alpha is dropped: 4 / 4 * 3 keeps three digits and 8 / 4 * 3 keeps six, so "#F008"
        // reads as "F00". With a bad alpha digit the length stays 4 or 8, which readHexColour
        // refuses.
        if ((digits.size() == 4 || digits.size() == 8) &&
            std::all_of(digits.begin(), digits.end(), isHexDigit))
            digits = digits.first(digits.size() / 4 * 3);
        return readHexColour(digits);
    }
    // The table's names are in lower case, so a name matches in any case.
    const QString name = value.toString().toLower();
    // A binary search, which relies on the table staying sorted; a name added out of order could
    // be missed or hide others.
    const auto found = std::lower_bound(
        std::begin(CssColourNames), std::end(CssColourNames), name,
        [](const auto &entry, const QString &key) { return QStringView(entry.first) < key; });
    // The search gives the first entry not below the name, which need not be equal: "redd" lands
    // on "rosybrown" and is refused here.
    if (found == std::end(CssColourNames) || QStringView(found->first) != name)
        return std::nullopt;
    // Red is in the high byte: orange, 0xFFA500, gives 255, 165, 0.
    return ColourComponents{int(found->second >> 16), int((found->second >> 8) & 0xFF),
                            int(found->second & 0xFF)};
}

std::optional<ColourComponents> readHexColour(QStringView digits)
{
    // Checked up front because toInt would also take a sign or surrounding spaces, as in "+F".
    const auto isHexDigit = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    if ((digits.size() != 3 && digits.size() != 6) ||
        !std::all_of(digits.begin(), digits.end(), isHexDigit))
        return std::nullopt;
    // One digit per component for the short form, two for the long one.
    const int step = int(digits.size() / 3);
    int value[3];
    for (int i = 0; i < 3; ++i) {
        value[i] = digits.sliced(i * step, step).toInt(nullptr, 16);
        // Doubles the digit, as CSS does: "F80" gives 15 * 17 = 255, 8 * 17 = 136 and 0, the same
        // as "FF8800".
        if (step == 1)
            value[i] *= 17;
    }
    return ColourComponents{value[0], value[1], value[2]};
}
