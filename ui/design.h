#pragma once

#include <QColor>
#include <QIcon>
#include <QRect>

class QWidget;

// What the three windows share of their design: places given in twips, plain
// background colours and the program's icon.

// A design place in twips as pixels; the screen has 15 twips to the pixel.
QRect fromTwips(int left, int top, int width, int height);

// Paints the control's whole background in colour, as the designed controls
// with a background colour show it.
void setBackgroundColour(QWidget *control, const QColor &colour);

// The icon of every window at every size the assets hold, decoded once for
// the life of the program.
QIcon programIcon();
