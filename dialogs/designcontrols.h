#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <Qt>

class DesignFrame;
class PushButton;
class QCheckBox;
class QDialog;
class QGroupBox;
class QRadioButton;
class QWidget;

// The frame of the designed dialogs, the About box and the two settings
// dialogs: a fixed dialog frame with a title bar, the system menu and a close
// box, no minimise or maximise box. Qt keeps a dialog with an owner out of
// the task bar.
inline constexpr Qt::WindowFlags DesignDialogFrame =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowCloseButtonHint;

// The background of the two settings dialogs.
inline const QColor SettingsBackground{0xFF, 0xE0, 0xC0};

// What a designed dialog has before its controls: its design name, its
// caption as its title and as the name a screen reader reads, the program's
// icon, and its background in the design's colour.
void setUpDesignDialog(QDialog *dialog, const char *name, const QString &caption,
                       const QColor &background);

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
