#include "preview/emoji.h"

#include <QFont>
#include <QRawFont>
#include <QStringList>

#include <unicode/uchar.h>

bool showsAsEmoji(QStringView character)
{
    if (character.isEmpty() || character.contains(QChar(0xFE0E)))
        return false;
    const QList<uint> codes = character.toUcs4();
    if (u_hasBinaryProperty(UChar32(codes.front()), UCHAR_EMOJI_PRESENTATION))
        return true;
    for (uint code : codes) {
        if (code == 0xFE0F || code == 0x20E3 ||
            u_hasBinaryProperty(UChar32(code), UCHAR_EMOJI_MODIFIER))
            return true;
    }
    return false;
}

QString colourEmojiFamily()
{
    // fontconfig's generic family "emoji" first, then the fonts that desktops
    // ship under their own names. A font is in colour when it holds colour
    // pictures: bitmaps (CBDT, sbix) or coloured layers (COLR).
    const QStringList candidates{QStringLiteral("emoji"),
                                 QStringLiteral("Noto Color Emoji"),
                                 QStringLiteral("Twemoji"),
                                 QStringLiteral("JoyPixels"),
                                 QStringLiteral("Apple Color Emoji"),
                                 QStringLiteral("Segoe UI Emoji")};
    for (const QString &family : candidates) {
        const QRawFont font = QRawFont::fromFont(QFont(family));
        for (const char *table : {"CBDT", "sbix", "COLR"}) {
            if (font.isValid() && !font.fontTable(table).isEmpty())
                return font.familyName();
        }
    }
    return {};
}
