#pragma once

#include "ui/linesinview.h"

#include <QColor>
#include <QList>
#include <QPlainTextEdit>

// The preview's page on screen: a text view that shows a page, laid out one
// block a line and wrapped at its width as a browser wraps it, and draws a
// wavy line under every marked stretch. The marks are drawn over the lines
// in view only, however long the page, and are no part of the page itself.
class PageView : public QPlainTextEdit
{
    Q_OBJECT
public:
    // A stretch of the page's document to mark.
    struct Mark {
        int position = 0;
        int length = 0;
        friend bool operator==(const Mark &, const Mark &) = default;
    };

    explicit PageView(QWidget *parent = nullptr);

    // The marks in the order of their positions.
    void setMarks(QList<Mark> marks, const QColor &colour);
    const QList<Mark> &marks() const { return m_marks; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<Mark> m_marks;
    QColor m_colour;
    LinesInView m_linesInView;
};
