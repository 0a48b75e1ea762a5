#pragma once

#include "ui/colouremoji.h"

#include <QString>
#include <QStringView>

// Emoji as the preview draws them: in their own colours, from a colour emoji
// font, as a browser draws them. Qt 6.4 does not choose such a font by
// itself for a character that the text's own font has in black and white
// (DejaVu Sans has 😀 and ❤), and ignores the variation selector that asks
// for the picture, so the preview names the font for every emoji.

// Whether a character (an extended grapheme cluster) is shown as an emoji
// picture by Unicode's rules: it begins with a character whose default is the
// picture, or asks for the picture with U+FE0F, a skin tone or a keycap; a
// U+FE0E asks for the text glyph instead.
bool showsAsEmoji(QStringView character);

// colourEmojiFamily() (ui/colouremoji.h) names the font; without one, emoji
// are drawn like letters, in their unit's colour.
