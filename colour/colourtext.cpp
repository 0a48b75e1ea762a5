/*
 * Converts colours between six-digit text, a packed integer with red in the lowest byte, and
 * QColor. Cleaning yields exactly the six digits that reading asks for, and reading then works
 * pair by pair. Both the text and the QColor made from an integer take their components from
 * splitColourValue, so the byte order is decided there.
 */
#include "colour/colourtext.h"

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

QString twoHexDigits(int component)
{
    // QString::number does not pad, so 10 gives "A" and needs the zero in front to become "0A";
    // without it the text would fall short of six digits.
    QString digits = QString::number(component, 16).toUpper();
    if (digits.size() == 1)
        digits.prepend(u'0');
    return digits;
}

} // namespace

bool admitsTypedCharacter(QChar c)
{
    return c == u'\b' || hexDigitValue(c) >= 0;
}

QString cleanColourText(const QString &text)
{
    QString digits;
    for (QChar c : text) {
        // ASCII letters only: full case mapping would turn the ligature ﬀ
        // (U+FB00) into the two digits FF.
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
        if (isUpperHexDigit(c))
            digits += c;
    }
    // Short input is filled on the right: "#1g2" keeps "12" and becomes "120000".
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
    return ColourComponents{readHexPair(text.sliced(0, 2)), readHexPair(text.sliced(2, 2)),
                            readHexPair(text.sliced(4, 2))};
}

ColourComponents splitColourValue(qint32 value)
{
    const int red = value % 256;
    // Taking red off first leaves a multiple of 256. For 3368601, red is 153, green is 26112 / 256
    // = 102 and blue is 51.
    const int green = ((value - red) % 65536) / 256;
    const int blue = value / 65536;
    return {red, green, blue};
}

QColor colourFromValue(qint32 value)
{
    const ColourComponents c = splitColourValue(value);
    return QColor(c.red, c.green, c.blue);
}

qint32 valueFromColour(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    // Alpha has no place in the value, so it is lost here.
    return rgb.red() + 256 * rgb.green() + 65536 * rgb.blue();
}

QString formatColourText(qint32 value)
{
    const ColourComponents c = splitColourValue(value);
    return twoHexDigits(c.red) + twoHexDigits(c.green) + twoHexDigits(c.blue);
}
