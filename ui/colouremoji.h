#pragma once

#include <QPlainTextDocumentLayout>
#include <QString>

class QPainter;
class QPointF;
class QRectF;
class QTextLayout;

// Colour emoji laid out as quickly as letters. Qt 6.4 keeps no metrics of a
// colour bitmap font such as Noto Color Emoji: each time it lays out a line
// it asks the font for every emoji's advance, and the font unpacks the
// emoji's picture to answer, some 70 µs an emoji. So the text views lay each
// emoji that Qt would draw from that font out in a stand-in instead: a font
// made from the colour font's own tables (its characters, its sequences and
// its advances) without the pictures, whose metrics Qt keeps like those of
// any font. The stand-in draws nothing; drawColourEmoji() then draws each of
// its glyphs from the colour font, whose pictures Qt keeps once scaled. What
// a view holds and copies is untouched: the stand-in is a layout format, no
// part of the document.

// The family of a colour emoji font that the desktop has, "Noto Color Emoji"
// on Debian (fonts-noto-color-emoji), or empty when it has none.
QString colourEmojiFamily();

// The stand-in's family, made and added to the program's fonts the first
// time it is asked for; empty when the colour font is none whose pictures Qt
// unpacks for its metrics (no CBDT bitmaps), and then Qt lays its emoji out
// itself. Text whose own font is not the colour font lays its emoji out in a
// stand-in of the same name with a number after it, whose lines stand as
// high as those of the text's font.
QString emojiStandInFamily();
// The stand-in's em in its units, sixteen to a pixel of the pictures' strike.
int emojiStandInEm();

// A plain text view's layout that lays the emoji of each line out in the
// stand-in, just before Qt lays the line out: lazily, a line when it is
// shown, measured or edited, so that a large text costs nothing more to load.
class EmojiTextLayout : public QPlainTextDocumentLayout
{
    Q_OBJECT
public:
    explicit EmojiTextLayout(QTextDocument *document);
    QRectF blockBoundingRect(const QTextBlock &block) const override;

    // How often a character has been tried in a font, to learn whether Qt
    // draws it from the colour font: once for each character and font, for
    // the tests.
    static int characterTrials();

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;
};

// Draws in their colours the emoji that the layout, at offset, has laid out
// in the stand-in, those within clip; false when it has none there.
bool drawColourEmoji(QPainter *painter, const QTextLayout *layout, const QPointF &offset,
                     const QRectF &clip);
