#include "preview/pageview.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

namespace {

// A wave from x1 to x2 along y, as a spelling checker draws one.
void drawWave(QPainter &painter, qreal x1, qreal x2, qreal y)
{
    constexpr qreal Height = 1.5;
    constexpr qreal Step = 2;
    QPainterPath wave(QPointF(x1, y));
    bool up = true;
    // The last point is clamped to x2: from 0 to 5 the points fall at 2, 4 and 5. An empty stretch
    // draws nothing.
    for (qreal x = x1 + Step; x < x2 + Step; x += Step, up = !up)
        wave.lineTo(std::min(x, x2), y + (up ? -Height : Height));
    painter.drawPath(wave);
}

} // namespace

PageView::PageView(QWidget *parent)
    : QPlainTextEdit(parent)
{
    // The page is wrapped at the view's width, so a scroll bar that came and
    // went with the page's length would change the length it goes by: the
    // view counts a line not yet laid out as one, shows the bar once a paint
    // has laid the lines out, wraps them anew for the narrower width, and
    // hides the bar again, for good. A bar that is always there keeps the
    // width, and the page is laid out once.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void PageView::setMarks(QList<Mark> marks, const QColor &colour)
{
    m_marks = std::move(marks);
    m_colour = colour;
    viewport()->update();
}

void PageView::paintEvent(QPaintEvent *event)
{
    // A page of emoji in their colours is drawn from glyphs shaped once.
    const QTextBlock first = firstVisibleBlock();
    m_linesInView.keep(this, first, blockBoundingGeometry(first).translated(contentOffset()).top());
    QPlainTextEdit::paintEvent(event);
    QPainter painter(viewport());
    m_linesInView.drawEmoji(painter, this, contentOffset(), event->rect(), -1, 0);
    if (m_marks.isEmpty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_colour, 1));
    const QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF place = blockBoundingGeometry(block).translated(offset);
        if (place.top() > event->rect().bottom())
            break;
        const int start = block.position();
        const int end = start + block.length();
        // The first mark that ends inside or after the block.
        auto mark = std::lower_bound(
            m_marks.cbegin(), m_marks.cend(), start,
            [](const Mark &m, int position) { return m.position + m.length <= position; });
        const QTextLayout *layout = block.layout();
        for (; mark != m_marks.cend() && mark->position < end; ++mark) {
            const int from = std::max(mark->position, start) - start;
            const int to = std::min(mark->position + mark->length, end) - start;
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const int a = std::max(from, line.textStart());
                const int b = std::min(to, line.textStart() + line.textLength());
                if (a >= b)
                    continue;
                const qreal y = place.top() + line.y() + line.ascent() + line.descent() / 2 + 1;
                drawWave(painter, offset.x() + line.cursorToX(a), offset.x() + line.cursorToX(b),
                         y);
            }
        }
    }
}
