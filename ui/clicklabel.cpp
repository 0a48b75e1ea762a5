/*
 * Turns a left press and a release inside the label into one clicked signal, with m_pressed
 * linking the two events, and builds the name a screen reader speaks.
 */
#include "ui/clicklabel.h"

#include <QMouseEvent>

ClickLabel::ClickLabel(QWidget *parent)
    : QLabel(parent)
{
    setAttribute(Qt::WA_NoMousePropagation);
}

void ClickLabel::setSpokenCaption(const QString &caption)
{
    m_spokenCaption = caption;
}

QString ClickLabel::spokenName() const
{
    if (!accessibleName().isEmpty())
        return accessibleName();
    // An empty part adds no stray space: no caption and the text "73" give "73".
    const QStringList parts{m_spokenCaption, text()};
    QStringList said;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            said << part;
    }
    return said.join(QLatin1Char(' '));
}

void ClickLabel::click()
{
    emit clicked();
}

void ClickLabel::mousePressEvent(QMouseEvent *event)
{
    // Another button pressed meanwhile clears the flag, cancelling the click.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ClickLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    event->accept();
    // Qt sends the release here even after the pointer was dragged off the label; that ends
    // without a click.
    if (wasPressed && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()))
        emit clicked();
}

void ClickLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double-click is one click, not two: the second press only ends it.
    m_pressed = false;
    event->accept();
}
