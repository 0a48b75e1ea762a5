/*
 * Etches the frame as a dark and a light rectangle, then paints the caption over their top edge.
 */
#include "ui/designframe.h"

#include <QPainter>

void DesignFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int line = metrics.height() / 2;
    // drawRect reaches one pixel past its rectangle's size and the light copy one more: at width
    // 100, x ends at 99.
    const QRect edge(0, line, width() - 2, height() - line - 2);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(edge);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(edge.translated(1, 1));

    const QRect caption(CaptionInset, 0, metrics.horizontalAdvance(title()), metrics.height());
    painter.fillRect(caption, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title());
}
