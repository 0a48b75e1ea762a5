#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include <functional>

class QWidget;

// Where the program's windows stand on the screen they open on: whole, frame
// and title bar included, at every scale and font size. The design's places
// stay exact on a screen that holds them; a window is moved in from its
// place only as far as the screen makes it must.

// The frame at frame's place, moved in no further than it must to stand
// whole on available; one larger than available is made as large as it,
// from available's top-left.
QRect keptWhole(const QRect &frame, const QRect &available);

// The frame of a window of size frame beside owner's frame, gap apart and
// with its top level with owner's: right of it where it fits there whole,
// else left of it, else below it, on each side narrowed (or, below, made
// lower) to the room there, down to minimum. Where it fits on no side, it
// stands against the screen's edge on the side where it covers the least of
// owner. It is always whole on available, made smaller if it is larger.
QRect besideFrame(const QRect &owner, const QSize &frame, const QRect &available, int gap = 8,
                  const QSize &minimum = QSize());

// The margins of a top-level window's frame: its own once the window
// manager has framed it, else those of another framed window of the
// program, which the same window manager frames alike, else a guess of a
// title bar and thin edges.
QMargins frameMarginsOf(const QWidget *window);

// Where a top-level window's frame goes, from the margins of its frame.
using FramePlace = std::function<QRect(const QMargins &margins)>;

// Puts a top-level window about to be shown where place says its frame goes:
// now, with frameMarginsOf(window), and once more when the window manager
// has framed it, should its frame turn out otherwise. The window's size is
// the frame's less its margins, never below its minimum size. Where the
// platform places the windows itself (Wayland), only the size holds.
void placeFrame(QWidget *window, FramePlace place);
