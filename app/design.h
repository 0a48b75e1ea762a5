#pragma once

#include <QColor>
#include <QIcon>
#include <QRect>

class QKeyEvent;
class QWidget;

// What the three windows share of their design: places given in twips, plain
// background colours, the program's icon, and which key presses type.

// A design place in twips as pixels; the screen has 15 twips to the pixel.
QRect fromTwips(int left, int top, int width, int height);

// Paints the control's whole background in colour, as the designed controls
// with a background colour show it.
void setBackgroundColour(QWidget *control, const QColor &colour);

// The icon of every window at every size the assets hold, decoded once for
// the life of the program.
QIcon programIcon();

// Whether a key press types its text into a field, so that a field's key
// filter judges it. Keys that type nothing on the keyboards the program was
// made for (Tab, Delete, Escape) and Ctrl or Meta chords (copy, paste, undo,
// select all) are editing keys, even where X11 gives them a control
// character as text. Ctrl+Alt is AltGr on some keyboards, which does type.
bool typesCharacter(const QKeyEvent *event);
