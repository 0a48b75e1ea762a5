/*
 * Builds the parts of a designed dialog: the window's own properties first, then frames and
 * buttons placed directly on it, then option buttons and check boxes inside the frames. Each
 * control is created with its parent, which owns and deletes it, so callers must not delete the
 * returned pointer while the parent still holds it.
 */
#include "dialogs/designcontrols.h"

#include "ui/design.h"
#include "ui/designframe.h"
#include "ui/pushbutton.h"

#include <QCheckBox>
#include <QDialog>
#include <QRadioButton>

namespace {

template <typename Indicator>
Indicator *makeIndicator(QGroupBox *frame, const char *name, const QString &caption, QRect place,
                         const QColor &background)
{
    auto *control = new Indicator(caption, frame);
    control->setObjectName(QLatin1String(name));
    control->setAccessibleName(caption);
    // The place is given on the dialog, but Qt positions a child relative to its parent. With the
    // frame at (8, 16), a place at (20, 40) becomes (12, 24). The frame must therefore be a direct
    // child of the dialog and have its position already, as makeFrame gives it.
    control->setGeometry(place.translated(-frame->pos()));
    setIndicatorColours(control, background);
    return control;
}

} // namespace

void setUpDesignDialog(QDialog *dialog, const char *name, const QString &caption,
                       const QColor &background)
{
    dialog->setObjectName(QLatin1String(name));
    dialog->setWindowTitle(caption);
    dialog->setAccessibleName(caption);
    dialog->setWindowIcon(programIcon());
    setBackgroundColour(dialog, background);
}

DesignFrame *makeFrame(QWidget *dialog, const char *name, const QString &caption, QRect place)
{
    auto *frame = new DesignFrame(caption, dialog);
    frame->setObjectName(QLatin1String(name));
    // trimmed() also strips ideographic spaces, which Unicode counts as white space; the drawn
    // caption keeps them.
    frame->setAccessibleName(caption.trimmed());
    frame->setGeometry(place);
    return frame;
}

QRadioButton *makeOption(QGroupBox *frame, const char *name, const QString &caption, QRect place,
                         const QColor &background)
{
    return makeIndicator<QRadioButton>(frame, name, caption, place, background);
}

QCheckBox *makeCheck(QGroupBox *frame, const char *name, const QString &caption, QRect place,
                     const QColor &background)
{
    return makeIndicator<QCheckBox>(frame, name, caption, place, background);
}

PushButton *makeButton(QWidget *dialog, const char *name, const QString &caption, QRect place)
{
    auto *button = new PushButton(caption, dialog);
    button->setObjectName(QLatin1String(name));
    button->setAccessibleName(caption);
    button->setGeometry(place);
    return button;
}
