#pragma once

#include "core/colourtext.h"

#include <QColor>
#include <QIcon>
#include <QRect>

class QWidget;

// What the three windows share of their design: places given in twips, plain
// background colours and the program's icon.

// A colour as Qt paints it, and back.
QColor toQColor(const ColourComponents &colour);
ColourComponents fromQColor(const QColor &colour);

// A design place in twips as pixels; the screen has 15 twips to the pixel.
QRect fromTwips(int left, int top, int width, int height);

// Paints the control's whole background in colour, as the designed controls
// with a background colour show it. Text on it, the control's own and that of
// the captions standing on it, is drawn in text: a fixed background keeps a
// fixed text colour, so a dark desktop theme cannot draw light text on it.
void setBackgroundColour(QWidget *control, const QColor &colour, const QColor &text = Qt::black);

// The same for the inside of a field or a box, where the user types: a fixed
// background with a fixed text colour on it.
void setFieldColours(QWidget *field, const QColor &base, const QColor &text = Qt::black);

// Keeps a caption whole in whatever font the desktop gives it: the control
// stays at its design place and grows to the width its caption needs, never
// narrower than designed, now and whenever its font or style changes. A
// caption that hangs from the top edge grows in height as well; a vertically
// centred one keeps its design height, which holds its letters.
void fitCaption(QWidget *control);

// The icon of every window at every size the assets hold, decoded once for
// the life of the program.
QIcon programIcon();
