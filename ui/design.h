#pragma once

#include "core/colourtext.h"

#include <QColor>
#include <QIcon>
#include <QRect>

class QPainter;
class QPixmap;
class QWidget;

// What the three windows share of their design: places given in twips, plain
// background colours, the About box's pictures and the program's icon.
// Controls that grow to their text are designfit.h's; the face of the boxes
// that hold markup is markupface.h's.

// A colour as Qt paints it, and back.
QColor toQColor(const ColourComponents &colour);
ColourComponents fromQColor(const QColor &colour);

// A design place in twips as pixels; the screen has 15 twips to the pixel.
QRect fromTwips(int left, int top, int width, int height);

// The main window's design place and size, in pixels: where its frame
// opens on the screen, and the place that every dialog is designed against.
QRect mainWindowDesignPlace();

// Where the frame of a dialog designed at left, top twips stands beside its
// owner: at the design's offset from the main window's design place, taken
// from where the owner's frame stands now, moved no further than it must to
// stay whole on available, the owner's screen less its panels.
QPoint dialogPlace(int left, int top, const QRect &ownerFrame, const QSize &frameSize,
                   const QRect &available);

// The desktop's font size that the design was drawn at, in points.
inline constexpr qreal DesignFontSize = 9;

// Moves a dialog, about to be shown, to its place beside its owner window
// (as dialogPlace says, its frame sized like the owner's); without an owner
// to the design's place on the screen. A dialog taller than the owner's
// screen in the desktop's font takes a smaller one, down to the design's,
// until it is whole there. Under Wayland, where no window places itself, the
// compositor puts the dialog over its owner instead.
void placeBesideOwner(QWidget *dialog, int left, int top);

// Paints the control's whole background in colour, as the designed controls
// with a background colour show it. Text on it, the control's own and that of
// the captions standing on it, is drawn in text: a fixed background keeps a
// fixed text colour, so a dark desktop theme cannot draw light text on it.
void setBackgroundColour(QWidget *control, const QColor &colour, const QColor &text = Qt::black);

// The same for the inside of a field or a box, where the user types: a fixed
// background with a fixed text colour on it.
void setFieldColours(QWidget *field, const QColor &base, const QColor &text = Qt::black);

// The grey of a caption that cannot be chosen, on a design background.
inline const QColor DisabledText{0x80, 0x80, 0x80};

// An option button or a check box on a design background: drawn in the
// design's fixed colours whatever the desktop's theme, a white indicator
// with a black mark and a black caption, so that a dark theme can neither
// fill the indicator dark, as if checked, nor write a light caption on the
// light background. Disabled, its caption and mark are DisabledText and its
// indicator takes the background.
void setIndicatorColours(QWidget *control, const QColor &background);

// One of the About box's pictures ("about", "theend") as a screen of ratio
// device pixels to the pixel shows it: drawn for that ratio, or for the
// nearest larger one that the assets hold. Its device pixel ratio is set,
// so that it covers the design's size in pixels.
QPixmap designPicture(const QString &name, qreal ratio);

// Draws the picture unscaled from left, top, in the device pixels of the
// painter's device: sharp on any screen, and on a screen of 1 device pixel
// to the pixel the design's picture itself.
void drawDesignPicture(QPainter &painter, QPoint at, const QString &name);

// The icon of every window at every size the assets hold, decoded once for
// the life of the program.
QIcon programIcon();
