#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The colour text RRGGBB as the colour fields read and write it and the
// markup carries it, and the colour value in which a colour passes to and
// from the window system. Free of any widget, so that every rule can be tried
// on plain strings and numbers.

struct ColourComponents {
    int red = 0;
    int green = 0;
    int blue = 0;
    friend bool operator==(const ColourComponents &, const ColourComponents &) = default;
};

// Whether the key filter lets a typed character through: backspace and the
// hexadecimal digits of either case. Everything else typed is cancelled.
bool admitsTypedCharacter(QChar c);

// What a field holds once the focus has left it: its hexadecimal digits in
// upper case, completed with zeros on the right or cut after the sixth.
QString cleanColourText(const QString &text);

// One pair read as a hexadecimal number: blanks, tabs and line feeds are
// skipped, reading stops at the first other non-digit, and no digit reads 0.
int readHexPair(QStringView pair);

// The colour of a text of exactly six characters; any other length yields
// nothing, so the colour stays where it was.
std::optional<ColourComponents> readColourText(QStringView text);

// The colour written as RRGGBB: each component of 0..255 as two upper-case
// hexadecimal digits. The one place where the program writes a colour.
QString formatColourText(const ColourComponents &colour);

// The colour in CSS's short form where it has one: RGB when each
// component's two digits are the same (FF0000 as F00, 336699 as 369), the
// six digits RRGGBB otherwise.
QString formatShortColourText(const ColourComponents &colour);

// The colour value red + 256 * green + 65536 * blue, as the colour chooser
// answers and the result's text colour is given.
ColourComponents splitColourValue(qint32 value);
qint32 colourValue(const ColourComponents &colour);
