/*
 * Decides from a cluster's code points whether it is drawn as a picture, with U+FE0E overriding
 * all else.
 */
#include "preview/emoji.h"

#include <QList>

#include <unicode/uchar.h>

bool showsAsEmoji(QStringView character)
{
    if (character.isEmpty() || character.contains(QChar(0xFE0E)))
        return false;
    const QList<uint> codes = character.toUcs4();
    if (u_hasBinaryProperty(UChar32(codes.front()), UCHAR_EMOJI_PRESENTATION))
        return true;
    for (uint code : codes) {
        // U+2764 alone gives false, U+2764 U+FE0F true.
        if (code == 0xFE0F || code == 0x20E3 ||
            u_hasBinaryProperty(UChar32(code), UCHAR_EMOJI_MODIFIER))
            return true;
    }
    return false;
}
