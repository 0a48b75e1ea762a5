#pragma once

#include <QSize>

class QWidget;

// Keeps a control's text whole in whatever font the desktop gives it: a
// caption, an option button or a check box, a push button, a colour field or
// a frame stays at its design place and grows to the room its text needs,
// never smaller than designed. A control of the same window that it would
// then run into, beside or below it, moves right or down just far enough to
// keep the design's gap (or 6 pixels, if that is less), and the controls that
// share its design top, its row, move down with it; a frame grows round
// its children, which stay below its caption and inside it; a window of fixed size grows to
// hold them all. At a font in which everything fits, nothing moves. It holds
// now and whenever a font or the style changes.
void fitCaption(QWidget *control);

// The size a control takes by the rule above: its design size, grown to what
// its text needs. For a window that places the control itself: a caption
// that stands on a box below it grows upward, for one.
QSize fittedSize(const QWidget *control, const QSize &design);
