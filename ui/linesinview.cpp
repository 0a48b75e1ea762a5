/*
 * Chooses at each paint which lines of a text view cache their glyphs, and draws colour emoji over
 * those lines afterwards. keep walks the blocks down the viewport, releases lines that dropped out
 * and rebuilds m_kept. drawEmoji walks that list, so it needs a keep for the same paint before it.
 */
#include "ui/linesinview.h"

#include "ui/colouremoji.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

void LinesInView::keep(const QPlainTextEdit *view, QTextBlock first, qreal top)
{
    const QTextDocument *document = view->document();
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    const int height = view->viewport()->height();

    QList<QTextBlock> inView;
    for (QTextBlock block = first; block.isValid() && top < height; block = block.next()) {
        if (!block.isVisible())
            continue;
        block.layout()->setCacheEnabled(true);
        inView.append(block);
        top += layout->blockBoundingRect(block).height();
    }

    for (const QTextCursor &kept : std::as_const(m_kept)) {
        const QTextBlock line = kept.block();
        if (kept.document() != document || !line.isValid() ||
            std::find(inView.cbegin(), inView.cend(), line) != inView.cend())
            continue;
        QTextLayout *glyphs = line.layout();
        glyphs->setCacheEnabled(false);
        // Gives the glyphs back; the view lays the line out again when it
        // needs it.
        glyphs->setText(glyphs->text());
    }
    // Rebuilt from the top line down, an order drawEmoji needs, as it places each line by adding
    // up heights.
    m_kept.clear();
    for (const QTextBlock &line : std::as_const(inView))
        m_kept.append(QTextCursor(line));
}

void LinesInView::drawEmoji(QPainter &painter, const QPlainTextEdit *view, QPointF offset,
                            const QRect &clip, int cursorPosition, int cursorWidth) const
{
    QAbstractTextDocumentLayout *layout = view->document()->documentLayout();
    for (const QTextCursor &kept : m_kept) {
        const QTextBlock line = kept.block();
        if (kept.document() != view->document() || !line.isValid())
            continue;
        // Qt draws the cursor by inverting what lies under it: the view's
        // is inverted back before the emoji are drawn, and then drawn anew.
        const int inLine = cursorPosition - line.position();
        // The length counts the block's separator, so a cursor after the last letter still
        // matches: "abc" at position 10 has length 4 and takes 10 to 13.
        const bool cursor =
            inLine >= 0 && inLine < line.length() && !line.layout()->formats().isEmpty();
        if (cursor)
            line.layout()->drawCursor(&painter, offset, inLine, cursorWidth);
        drawColourEmoji(&painter, line.layout(), offset, clip);
        if (cursor)
            line.layout()->drawCursor(&painter, offset, inLine, cursorWidth);
        offset.ry() += layout->blockBoundingRect(line).height();
    }
}
