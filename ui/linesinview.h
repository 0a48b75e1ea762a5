#pragma once

#include <QList>
#include <QPointF>
#include <QTextBlock>
#include <QTextCursor>

class QPainter;
class QPlainTextEdit;
class QRect;

// Keeps the shaped glyphs of the lines that a text view shows, from one
// paint to the next. Qt's plain text view shapes every line it draws anew at
// each paint, the whole line however little of it shows: a keystroke in a
// box of long lines reshapes every line in view, and a line of colour emoji
// reads each emoji's picture from the font again, since Qt keeps no metrics
// of a colour bitmap font. Kept, a line is shaped when it is laid out (once,
// and again only when it changes) and drawn from what was kept. Only the
// lines in view keep theirs: the glyphs take some twenty bytes a character,
// so a line that leaves the view gives them back.
class LinesInView
{
public:
    // Before the view paints, from the first line in view and where its top
    // stands in the viewport: the lines now in view keep their glyphs, those
    // that have left it give theirs back. Each line keeps them before it is
    // laid out, so that the paint draws what its layout shaped.
    void keep(const QPlainTextEdit *view, QTextBlock first, qreal top);
    // After the view has painted, from where it drew its first line in view
    // (its contentOffset()): draws the colour emoji of the lines in view within clip over
    // the stand-in's glyphs, which draw nothing (ui/colouremoji.h), and then
    // the text cursor over them where the view drew it, at cursorPosition in
    // the document (none when it is negative).
    void drawEmoji(QPainter &painter, const QPlainTextEdit *view, QPointF offset, const QRect &clip,
                   int cursorPosition, int cursorWidth) const;
    // The view shows another document: nothing of the old one is kept.
    void forget() { m_kept.clear(); }
    // The lines keeping their glyphs, for the tests.
    qsizetype count() const { return m_kept.size(); }

private:
    // A cursor at the start of each kept line follows it through edits.
    QList<QTextCursor> m_kept;
};
