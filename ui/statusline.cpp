#include "ui/statusline.h"

#include <QAccessible>
#include <QFontMetrics>

StatusLine::StatusLine(QWidget *parent)
    : QLabel(parent)
{
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::StrongFocus);
}

void StatusLine::say(const QString &text)
{
    if (text == this->text())
        return;
    setText(text);
    // Qt tells a reader of the new name only, which it speaks where the
    // focus is alone; a notification that shows is spoken wherever it is.
    if (isVisible() && !text.isEmpty()) {
        QAccessibleEvent shown(this, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }
}

void StatusLine::setRoomFor(const QString &widest)
{
    m_widest = widest;
    updateGeometry();
}

QSize StatusLine::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const int width = metrics.horizontalAdvance(m_widest) + contentsMargins().left() +
                      contentsMargins().right() + 2 * margin();
    return QSize(width, heightForWidth(width));
}

QSize StatusLine::minimumSizeHint() const
{
    return sizeHint();
}
