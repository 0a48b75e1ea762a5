#pragma once

#include <QString>

class QWidget;

// Draws the text of a box that holds markup in one face that holds Latin
// letters and kana alike, at the desktop's size. Left to itself Qt draws the
// signs after kana ("テ</font>") in the face it takes for the kana, and the
// rest in the desktop's, so that "<" and "/" change shape along a line. The
// face is the desktop's own where it holds kana, else a proportional Japanese
// face with Latin letters of its own; it follows a change of the desktop's
// font. The design's font names are untouched.
void useOneFaceForMarkup(QWidget *box);

// The face useOneFaceForMarkup gives a box, with desktop the desktop's face.
QString markupFamily(const QString &desktop);
