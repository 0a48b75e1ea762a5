#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class DesignFrame;
class PushButton;
class QCheckBox;
class QGroupBox;
class QRadioButton;
class QWidget;

// The controls of the two settings dialogs, made as their designs give them:
// a design name, a caption and a place on the dialog in pixels. Option
// buttons and check boxes are children of their frame, so that a screen
// reader names their group and a frame's option buttons are one group, and
// are drawn in the design's fixed colours on the dialog's background.

// A frame; its caption carries the ideographic spaces that keep the frame's
// line off the words, and a screen reader reads it without them.
DesignFrame *makeFrame(QWidget *dialog, const char *name, const QString &caption, QRect place);
QRadioButton *makeOption(QGroupBox *frame, const char *name, const QString &caption, QRect place,
                         const QColor &background);
QCheckBox *makeCheck(QGroupBox *frame, const char *name, const QString &caption, QRect place,
                     const QColor &background);
PushButton *makeButton(QWidget *dialog, const char *name, const QString &caption, QRect place);
