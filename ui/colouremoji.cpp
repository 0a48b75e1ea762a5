#include "ui/colouremoji.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QHash>
#include <QMap>
#include <QPainter>
#include <QRawFont>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <QtEndian>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <optional>

QString colourEmojiFamily()
{
    // fontconfig's generic family "emoji" first, then the fonts that desktops
    // ship under their own names. A font is in colour when it holds colour
    // pictures: bitmaps (CBDT, sbix) or coloured layers (COLR).
    static const QString family = [] {
        const QStringList candidates{QStringLiteral("emoji"),
                                     QStringLiteral("Noto Color Emoji"),
                                     QStringLiteral("Twemoji"),
                                     QStringLiteral("JoyPixels"),
                                     QStringLiteral("Apple Color Emoji"),
                                     QStringLiteral("Segoe UI Emoji")};
        for (const QString &candidate : candidates) {
            const QRawFont font = QRawFont::fromFont(QFont(candidate));
            for (const char *table : {"CBDT", "sbix", "COLR"}) {
                if (font.isValid() && !font.fontTable(table).isEmpty())
                    return font.familyName();
            }
        }
        return QString();
    }();
    return family;
}

namespace {

void append16(QByteArray &bytes, quint16 value)
{
    char big[2];
    qToBigEndian(value, big);
    bytes.append(big, 2);
}

void append32(QByteArray &bytes, quint32 value)
{
    char big[4];
    qToBigEndian(value, big);
    bytes.append(big, 4);
}

const QString &standInName()
{
    static const QString name = QStringLiteral("Quorvane Emoji Layout");
    return name;
}

// A name table that gives a stand-in a family of its own, so that no window
// ever asks for it by the colour font's name.
QByteArray nameTable(const QString &family)
{
    const std::pair<quint16, QString> names[] = {{1, family},
                                                 {2, QStringLiteral("Regular")},
                                                 {4, family},
                                                 {6, QString(family).remove(u' ')}};
    QByteArray records;
    QByteArray strings;
    for (const auto &[id, name] : names) {
        QByteArray utf16;
        for (QChar c : name)
            append16(utf16, c.unicode());
        // Windows' platform, Unicode BMP, US English, as every reader reads.
        for (quint16 field : {quint16(3), quint16(1), quint16(0x409), id, quint16(utf16.size()),
                              quint16(strings.size())})
            append16(records, field);
        strings += utf16;
    }
    QByteArray table;
    append16(table, 0);
    append16(table, quint16(std::size(names)));
    append16(table, quint16(6 + records.size()));
    return table + records + strings;
}

// The pictures' strike as Qt sizes them: a picture's advance and the line's
// ascent and descent in the strike's pixels, scaled by the font's pixel size
// over the strike's height.
struct Strike {
    int ascent = 0;
    int descent = 0; // below the baseline, positive
    int ppem = 0;
    int height() const { return ascent + descent; }
};

// The first strike of the colour font's bitmaps (CBLC); none when it has
// none that Qt unpacks for its metrics.
std::optional<Strike> strikeOf(const QRawFont &colour)
{
    const QByteArray strikes = colour.fontTable("CBLC");
    if (strikes.size() < 8 + 48)
        return std::nullopt;
    const char *strike = strikes.constData() + 8;
    const Strike first{qint8(strike[16]), std::abs(int(qint8(strike[17]))), quint8(strike[45])};
    if (first.ascent <= 0 || first.height() > 1024 || first.ppem == 0)
        return std::nullopt;
    return first;
}

// The stand-in's units to the strike's pixel: its em is the strike's height.
constexpr int Units = 16;

// A line's height above and below the baseline and its gap, in the
// stand-in's units.
struct LineHeight {
    int ascent = 0;
    int descent = 0;
    int gap = 0;
    friend bool operator==(const LineHeight &, const LineHeight &) = default;
};

size_t qHash(const LineHeight &line, size_t seed = 0)
{
    return qHashMulti(seed, line.ascent, line.descent, line.gap);
}

// The colour font without its pictures, as an outline font whose every glyph
// is empty: its characters (cmap) and its sequences of them (GSUB, GPOS,
// GDEF) as they are, and the metrics that Qt gives its pictures, the line's
// at least as high as line, so that a line of emoji alone stands as high as
// one of the text's own font.
QByteArray standInFont(const QRawFont &colour, const Strike &strike, LineHeight line,
                       const QString &family)
{
    QByteArray head = colour.fontTable("head");
    QByteArray hhea = colour.fontTable("hhea");
    QByteArray hmtx = colour.fontTable("hmtx");
    QByteArray os2 = colour.fontTable("OS/2");
    const QByteArray maxp = colour.fontTable("maxp");
    if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 6)
        return {};
    const int unitsPerEm = qFromBigEndian<quint16>(head.constData() + 18);
    const int metrics = qFromBigEndian<quint16>(hhea.constData() + 34);
    if (unitsPerEm == 0 || hmtx.size() < 4 * qsizetype(metrics))
        return {};
    // A picture's advance, in the strike's pixels, is its advance in the
    // font's units at the strike's size, as the font's maker rounded it.
    for (int i = 0; i < metrics; ++i) {
        char *advance = hmtx.data() + 4 * i;
        const long pixels =
            std::lround(double(qFromBigEndian<quint16>(advance)) * strike.ppem / unitsPerEm);
        qToBigEndian<quint16>(quint16(std::min(pixels * Units, 0xffffL)), advance);
    }
    line.ascent = std::clamp(line.ascent, strike.ascent * Units, 0x7fff);
    line.descent = std::clamp(line.descent, strike.descent * Units, 0x7fff);
    line.gap = std::clamp(line.gap, 0, 0x7fff);
    qToBigEndian<qint16>(qint16(line.ascent), hhea.data() + 4);
    qToBigEndian<qint16>(qint16(-line.descent), hhea.data() + 6);
    qToBigEndian<qint16>(qint16(line.gap), hhea.data() + 8);
    if (os2.size() >= 78) {
        qToBigEndian<qint16>(qint16(line.ascent), os2.data() + 68); // typographic
        qToBigEndian<qint16>(qint16(-line.descent), os2.data() + 70);
        qToBigEndian<qint16>(qint16(line.gap), os2.data() + 72);
        qToBigEndian<quint16>(quint16(line.ascent), os2.data() + 74); // Windows'
        qToBigEndian<quint16>(quint16(line.descent), os2.data() + 76);
    }
    qToBigEndian<quint32>(0, head.data() + 8); // no checksum to keep
    qToBigEndian<quint16>(quint16(strike.height() * Units), head.data() + 18);
    qToBigEndian<qint16>(0, head.data() + 50); // short offsets in loca

    QMap<QByteArray, QByteArray> tables{{"head", head}, {"hhea", hhea}, {"hmtx", hmtx}};
    if (!os2.isEmpty())
        tables.insert("OS/2", os2);
    for (const char *tag : {"cmap", "GSUB", "GPOS", "GDEF", "post"}) {
        const QByteArray table = colour.fontTable(tag);
        if (!table.isEmpty())
            tables.insert(tag, table);
    }
    if (!tables.contains("cmap"))
        return {};
    const quint16 glyphs = qFromBigEndian<quint16>(maxp.constData() + 4);
    QByteArray outlines; // maxp of an outline font: the glyphs, one zone
    append32(outlines, 0x00010000);
    append16(outlines, glyphs);
    outlines += QByteArray(8, '\0');
    append16(outlines, 1);
    outlines += QByteArray(16, '\0');
    tables.insert("maxp", outlines);
    tables.insert("glyf", QByteArray(4, '\0'));
    tables.insert("loca", QByteArray(2 * (glyphs + 1), '\0')); // every glyph empty
    tables.insert("name", nameTable(family));

    // The table directory, the tags in order, each table on four bytes.
    const auto count = quint16(tables.size());
    quint16 power = 1;
    quint16 log = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    QByteArray font;
    append32(font, 0x00010000);
    for (quint16 field : {count, quint16(16 * power), log, quint16(16 * (count - power))})
        append16(font, field);
    QByteArray body;
    const qsizetype start = 12 + 16 * qsizetype(count);
    for (auto table = tables.cbegin(); table != tables.cend(); ++table) {
        font += table.key();
        append32(font, 0);
        append32(font, quint32(start + body.size()));
        append32(font, quint32(table.value().size()));
        body += table.value();
        body += QByteArray((4 - body.size() % 4) % 4, '\0');
    }
    return font + body;
}

// The colour font at a pixel size, kept: Qt keeps the pictures it has
// scaled for a font with the font, so each is unpacked and scaled once.
const QRawFont &colourFont(qreal pixelSize)
{
    static QHash<qreal, QRawFont> fonts;
    auto font = fonts.find(pixelSize);
    if (font == fonts.end()) {
        QRawFont sized = QRawFont::fromFont(QFont(colourEmojiFamily()));
        sized.setPixelSize(pixelSize);
        font = fonts.insert(pixelSize, sized);
    }
    return *font;
}

int trials = 0;

// What has been learnt of the characters in a font: whether Qt draws each
// from the colour font.
using Learnt = QHash<char32_t, bool>;

Learnt &learntIn(const QFont &font)
{
    static QHash<QString, Learnt> fonts;
    return fonts[font.key()];
}

// Whether Qt draws the character, set in the font, from the colour font:
// tried once for each character and font, in a line of its own.
bool drawnInColour(const QFont &font, Learnt &learnt, char32_t character)
{
    if (character < 0x80)
        return false;
    const auto found = learnt.constFind(character);
    if (found != learnt.cend())
        return *found;
    bool colour = false;
    if (colourFont(16).supportsCharacter(character)) {
        ++trials;
        QTextLayout line(QString::fromUcs4(&character, 1), font);
        line.beginLayout();
        line.createLine();
        line.endLayout();
        const QList<QGlyphRun> runs = line.glyphRuns();
        colour = !runs.isEmpty() && runs.front().rawFont().familyName() == colourEmojiFamily();
    }
    learnt.insert(character, colour);
    return colour;
}

// The stand-in whose lines stand at least as high as line, made and added
// to the program's fonts when first asked for; empty without one.
QString standInFor(const LineHeight &line)
{
    static QHash<LineHeight, QString> families;
    const auto known = families.constFind(line);
    if (known != families.cend())
        return *known;
    QString family;
    const QString colour = colourEmojiFamily();
    const QRawFont colourFont = QRawFont::fromFont(QFont(colour));
    if (const std::optional<Strike> strike =
            colour.isEmpty() ? std::nullopt : strikeOf(colourFont)) {
        const QString name = families.isEmpty()
                                 ? standInName()
                                 : standInName() + QStringLiteral(" %1").arg(families.size());
        const int id =
            QFontDatabase::addApplicationFontFromData(standInFont(colourFont, *strike, line, name));
        // Qt hands the font to fontconfig too, which would then offer it to
        // every text of the program as a font for emoji, one that draws
        // nothing. The stand-ins are asked for by name alone, and the program
        // has no other font of its own.
        FcConfigAppFontClear(nullptr);
        family = QFontDatabase::applicationFontFamilies(id).value(0);
    }
    families.insert(line, family);
    return family;
}

bool isStandIn(const QString &family)
{
    return family.startsWith(standInName());
}

// The format of the font's emoji: the stand-in in place of the colour font.
// Qt makes a line as high as the fonts it draws the line from and as the
// font of the text's script around the emoji, whose glyphs a line of emoji
// alone has none of: for such a line the stand-in stands as high as that
// font too, where it is not the colour font itself.
QTextCharFormat standInFormat(const QFont &font, bool alone)
{
    static QHash<std::pair<QString, bool>, QTextCharFormat> formats;
    const auto known = formats.constFind({font.key(), alone});
    if (known != formats.cend())
        return *known;
    LineHeight line;
    if (alone && QFontInfo(font).family() != colourEmojiFamily()) {
        // The font at the size at which one of its pixels is a stand-in unit.
        QRawFont text = QRawFont::fromFont(font);
        text.setPixelSize(emojiStandInEm());
        line = {int(std::ceil(text.ascent())), int(std::ceil(text.descent())),
                int(std::ceil(text.leading()))};
    }
    QTextCharFormat format;
    const QString standIn = standInFor(line);
    if (!standIn.isEmpty())
        format.setFontFamilies({standIn});
    formats.insert({font.key(), alone}, format);
    return format;
}

// The stretches of the line that Qt would draw from the colour font, each
// character whole (an emoji sequence, a flag, a skin tone), in the stand-in.
QList<QTextLayout::FormatRange> standInRanges(const QTextBlock &block)
{
    QList<QTextLayout::FormatRange> ranges;
    const QString text = block.text();
    const QFont documentFont = block.document()->defaultFont();
    std::optional<QTextBoundaryFinder> characters;
    QFont firstFont;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QFont font = fragment.charFormat().font().resolve(documentFont);
        Learnt &learnt = learntIn(font);
        const int end = fragment.position() + fragment.length() - block.position();
        for (int i = fragment.position() - block.position(); i < end;) {
            const bool pair =
                i + 1 < end && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate();
            const char32_t code =
                pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
            if (!drawnInColour(font, learnt, code)) {
                i += pair ? 2 : 1;
                continue;
            }
            if (!characters)
                characters.emplace(QTextBoundaryFinder::Grapheme, text);
            characters->setPosition(i);
            const int next = std::clamp(int(characters->toNextBoundary()), i + (pair ? 2 : 1), end);
            const QTextCharFormat format = standInFormat(font, false);
            if (!ranges.isEmpty() && ranges.back().start + ranges.back().length == i &&
                ranges.back().format == format)
                ranges.back().length += next - i;
            else
                ranges.append({i, next - i, format});
            if (ranges.size() == 1)
                firstFont = font;
            i = next;
        }
    }
    if (ranges.size() == 1 && ranges.front().length == text.size())
        ranges.front().format = standInFormat(firstFont, true);
    return ranges;
}

// Gives the line's emoji the stand-in; true when that changed its formats.
// While an input method composes in the line, its own formats stand.
bool layOutInStandIn(const QTextBlock &block)
{
    const QString standIn = emojiStandInFamily();
    QTextLayout *layout = block.layout();
    if (standIn.isEmpty() || !layout->preeditAreaText().isEmpty())
        return false;
    const QList<QTextLayout::FormatRange> ranges = standInRanges(block);
    if (ranges == layout->formats())
        return false;
    layout->setFormats(ranges);
    return true;
}

} // namespace

QString emojiStandInFamily()
{
    return standInFor({});
}

int emojiStandInEm()
{
    static const int em = [] {
        const std::optional<Strike> strike =
            strikeOf(QRawFont::fromFont(QFont(colourEmojiFamily())));
        return strike ? strike->height() * Units : 0;
    }();
    return em;
}

EmojiTextLayout::EmojiTextLayout(QTextDocument *document)
    : QPlainTextDocumentLayout(document)
{}

QRectF EmojiTextLayout::blockBoundingRect(const QTextBlock &block) const
{
    // A line about to be laid out: its emoji in the stand-in first. The
    // change of formats is the document's to report, or the next edit would
    // report it as its own; reported now, it asks the views to paint again.
    if (block.isValid() && block.layout()->lineCount() == 0 && layOutInStandIn(block))
        document()->markContentsDirty(block.position(), block.length());
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void EmojiTextLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    // An edit within a line: its emoji where the edit has moved them, before
    // Qt lays it out again. (Lines an edit makes or joins are laid out, and
    // so given the stand-in, when shown.)
    const QTextBlock block = document()->findBlock(from);
    if (block.isValid() && block == document()->findBlock(std::max(0, from + charsAdded - 1)))
        layOutInStandIn(block);
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
}

int EmojiTextLayout::characterTrials()
{
    return trials;
}

bool drawColourEmoji(QPainter *painter, const QTextLayout *layout, const QPointF &offset,
                     const QRectF &clip)
{
    if (layout->formats().isEmpty() || emojiStandInFamily().isEmpty())
        return false;
    bool drawn = false;
    const QPointF origin = offset + layout->position();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const QRectF place = line.rect().translated(origin);
        if (place.bottom() < clip.top() || place.top() > clip.bottom())
            continue;
        // The characters that the clip shows of the line, however long it is.
        const int a = line.xToCursor(clip.left() - origin.x(), QTextLine::CursorOnCharacter);
        const int b = line.xToCursor(clip.right() - origin.x(), QTextLine::CursorOnCharacter);
        const int from = std::min(a, b);
        for (QGlyphRun run : layout->glyphRuns(from, std::max(a, b) - from + 1)) {
            if (!isStandIn(run.rawFont().familyName()))
                continue;
            run.setRawFont(colourFont(run.rawFont().pixelSize()));
            painter->drawGlyphRun(origin, run);
            drawn = true;
        }
    }
    return drawn;
}
