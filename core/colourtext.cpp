/*
 * Turns colours between six-digit hexadecimal text, red, green and blue components, and a single
 * packed integer. Typed text is filtered a character at a time, then cleaned to exactly six
 * digits, the only length the reader accepts. The functions share no state, and both writers go
 * through formatColourText.
 */
#include "core/colourtext.h"

namespace {

bool isUpperHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
}

int hexDigitValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    return -1;
}

} // namespace

bool admitsTypedCharacter(QChar c)
{
    return c == u'\b' || hexDigitValue(c) >= 0;
}

QString cleanColourText(const QString &text)
{
    // Characters that are not digits are dropped wherever they stand, so "#12 3g" leaves 123 and
    // then becomes 123000.
    QString digits;
    for (QChar c : text) {
        // ASCII letters only: full case mapping would turn the ligature ﬀ
        // (U+FB00) into the two digits FF.
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
        if (isUpperHexDigit(c))
            digits += c;
    }
    if (digits.size() < 6)
        digits += QString(6 - digits.size(), u'0');
    return digits.left(6);
}

int readHexPair(QStringView pair)
{
    int value = 0;
    for (QChar c : pair) {
        if (c == u' ' || c == u'\t' || c == u'\n')
            continue;
        const int digit = hexDigitValue(c);
        // What was read before the stray character still counts: "1G" gives 1 and "G1" gives 0.
        if (digit < 0)
            break;
        value = value * 16 + digit;
    }
    return value;
}

std::optional<ColourComponents> readColourText(QStringView text)
{
    if (text.size() != 6)
        return std::nullopt;
    // Only the length can fail here; a pair without digits becomes a 0 component.
    return ColourComponents{readHexPair(text.sliced(0, 2)), readHexPair(text.sliced(2, 2)),
                            readHexPair(text.sliced(4, 2))};
}

QString formatColourText(const ColourComponents &colour)
{
    static constexpr char16_t Digits[] = u"0123456789ABCDEF";
    // The loop must write all six places, 2 * i and 2 * i + 1 for i from 0 to 2, as they start
    // with no defined content.
    QString text(6, Qt::Uninitialized);
    const int components[3] = {colour.red, colour.green, colour.blue};
    for (int i = 0; i < 3; ++i) {
        Q_ASSERT(components[i] >= 0 && components[i] <= 255);
        text[2 * i] = QChar(Digits[components[i] / 16]);
        text[2 * i + 1] = QChar(Digits[components[i] % 16]);
    }
    return text;
}

QString formatShortColourText(const ColourComponents &colour)
{
    // A component whose two hexadecimal digits are the same is a multiple of 0x11.
    if (colour.red % 17 != 0 || colour.green % 17 != 0 || colour.blue % 17 != 0)
        return formatColourText(colour);
    // With both digits of a pair equal, the first stands for both: 51, 102, 153 gives 336699 and
    // then 369. readColourText does not take this short form back.
    const QString digits = formatColourText(colour);
    return QString(digits[0]) + digits[2] + digits[4];
}

ColourComponents splitColourValue(qint32 value)
{
    // Red is the lowest byte: 13395507 gives red 51, green 26112 / 256 = 102 and blue 204.
    const int red = value % 256;
    const int green = ((value - red) % 65536) / 256;
    const int blue = value / 65536;
    return {red, green, blue};
}

qint32 colourValue(const ColourComponents &colour)
{
    return colour.red + 256 * colour.green + 65536 * colour.blue;
}
