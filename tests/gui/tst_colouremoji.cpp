#include "guitest.h"
#include "ui/boxtext.h"
#include "ui/colouremoji.h"
#include "ui/textbox.h"

#include <QApplication>
#include <QClipboard>
#include <QGlyphRun>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

// Colour emoji in the boxes: laid out in the stand-in, drawn from the colour
// font, as Qt itself draws them, and the text they are in left as it was.
class tst_ColourEmoji : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void drawnInTheirColours_data();
    void drawnInTheirColours();
    void cursorOverEmoji();
    void textStaysAsItWas();
    void layoutAsksNothingOfTheColourFont();
    void editsKeepTheStandIn();
    void otherTextKeepsTheColourFont();
    void settlesOnceShown();
};

namespace {

const QString Man = u"\U0001F468"_s;
const QString Family = u"\U0001F469\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"_s;

// The pixels of a strong hue: an emoji's own colours, which black letters on
// white have not.
int colourfulPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::max({c.red(), c.green(), c.blue()}) -
                         std::min({c.red(), c.green(), c.blue()}) >=
                     60;
        }
    }
    return count;
}

// How many glyphs of the box's line (its first unless said) come from each
// family.
QMap<QString, int> glyphsByFamily(const QPlainTextEdit *box, int number = 0)
{
    QMap<QString, int> glyphs;
    const QTextBlock line = box->document()->findBlockByNumber(number);
    for (int i = 0; i < line.layout()->lineCount(); ++i) {
        for (const QGlyphRun &run : line.layout()->lineAt(i).glyphRuns())
            glyphs[run.rawFont().familyName()] += int(run.glyphIndexes().size());
    }
    return glyphs;
}

// The glyphs laid out in the stand-ins, whose names all begin with the
// first's.
int inStandIns(const QMap<QString, int> &glyphs)
{
    int count = 0;
    for (auto it = glyphs.cbegin(); it != glyphs.cend(); ++it)
        count += it.key().startsWith(emojiStandInFamily()) ? it.value() : 0;
    return count;
}

void show(QPlainTextEdit &box, const QString &text)
{
    // Large, so that each picture has pixels enough of its own colours.
    QFont font = box.font();
    font.setPixelSize(40);
    box.setFont(font);
    box.resize(400, 120);
    box.setLineWrapMode(QPlainTextEdit::NoWrap);
    if (auto *ours = qobject_cast<TextBox *>(&box))
        setBoxText(ours, text);
    else
        box.setPlainText(text);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.viewport()->repaint();
}

} // namespace

void tst_ColourEmoji::initTestCase()
{
    // The test command installs Noto Color Emoji (fonts-noto-color-emoji).
    QCOMPARE(colourEmojiFamily(), u"Noto Color Emoji"_s);
    QVERIFY(!emojiStandInFamily().isEmpty());
    // The cursor stays on, so that a picture shows it or not by the drawing.
    QApplication::setCursorFlashTime(0);
}

void tst_ColourEmoji::drawnInTheirColours_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("a man") << u"a"_s + Man + u"b"_s;
    QTest::newRow("a rainbow flag, a sequence joined") << u"a\U0001F3F3\uFE0F\u200D\U0001F308b"_s;
    QTest::newRow("a flag") << u"\U0001F1EF\U0001F1F5"_s;
    QTest::newRow("a skin tone") << u"\U0001F44B\U0001F3FD"_s;
    QTest::newRow("among Japanese") << u"あ"_s + Man + u"い"_s + Man;
    QTest::newRow("a line of 2,500") << Man.repeated(2'500);
}

void tst_ColourEmoji::drawnInTheirColours()
{
    // The box beside a plain text view that lays its emoji out itself, in
    // the colour font: the same pictures, in the same places.
    QFETCH(QString, text);
    TextBox box;
    QPlainTextEdit plain;
    show(box, text);
    show(plain, text);
    QVERIFY(inStandIns(glyphsByFamily(&box)) > 0);
    QVERIFY(!glyphsByFamily(&box).contains(colourEmojiFamily()));
    QVERIFY(glyphsByFamily(&plain).contains(colourEmojiFamily()));
    // The line as high as Qt makes it, whatever is in it.
    const QTextLine line = box.document()->firstBlock().layout()->lineAt(0);
    const QTextLine qtsLine = plain.document()->firstBlock().layout()->lineAt(0);
    QCOMPARE(line.ascent(), qtsLine.ascent());
    QCOMPARE(line.height(), qtsLine.height());

    const QImage ours = box.viewport()->grab().toImage();
    const QImage qts = plain.viewport()->grab().toImage();
    const int expected = colourfulPixels(qts);
    QVERIFY2(expected >= 100, qPrintable(QString::number(expected)));
    const int drawn = colourfulPixels(ours);
    QVERIFY2(std::abs(drawn - expected) <= expected / 10,
             qPrintable(u"%1 against %2"_s.arg(drawn).arg(expected)));
    // Pixel by pixel, as far as the stand-in's advances, rounded otherwise,
    // let the pictures fall on the same pixels: most of them do.
    int same = 0;
    for (int y = 0; y < ours.height(); ++y) {
        for (int x = 0; x < std::min(ours.width(), 200); ++x)
            same += ours.pixel(x, y) == qts.pixel(x, y);
    }
    QVERIFY2(same >= ours.height() * std::min(ours.width(), 200) * 9 / 10,
             qPrintable(QString::number(same)));
}

void tst_ColourEmoji::cursorOverEmoji()
{
    // Between two emoji the cursor is drawn over their pictures, as Qt draws
    // it over its own, in the text's colour.
    TextBox box;
    QPlainTextEdit plain;
    for (QPlainTextEdit *view : {&plain, static_cast<QPlainTextEdit *>(&box)}) {
        show(*view, Man.repeated(3));
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view));
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        view->moveCursor(QTextCursor::Start);
        QTest::keyClick(view, Qt::Key_Right);
        view->viewport()->repaint();
        const QRect place = view->cursorRect();
        const QImage picture = view->viewport()->grab().toImage();
        int dark = 0;
        for (int y = place.top() + 1; y < place.bottom(); ++y) {
            int darkest = 255;
            for (int x = place.left() - 1; x <= place.right() + 1; ++x)
                darkest = std::min(darkest, qGray(picture.pixel(x, y)));
            dark += darkest < 80;
        }
        QVERIFY2(dark >= place.height() - 3,
                 qPrintable(u"%1 of %2"_s.arg(dark).arg(place.height())));
        view->hide();
    }
}

void tst_ColourEmoji::textStaysAsItWas()
{
    // The stand-in is the layout's, no part of the text: what the box holds,
    // copies and writes out as a document is what it was given.
    const QString text = u"a"_s + Family + u"\r\n"_s + Man + u"b\u2764\uFE0F"_s;
    TextBox box;
    show(box, text);
    QCOMPARE(boxText(&box), text);
    QVERIFY(!box.document()->toHtml().contains(emojiStandInFamily()));
    box.selectAll();
    box.copy();
    QCOMPARE(QApplication::clipboard()->text(), QString(text).replace(u"\r\n"_s, u"\n"_s));
    QTest::keyClick(box.viewport(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&box, u"c"_s);
    QCOMPARE(boxText(&box), text + u"c"_s);
}

void tst_ColourEmoji::layoutAsksNothingOfTheColourFont()
{
    // A line of 2,500 emoji: Qt lays it out in the stand-in alone, and the
    // program asks Qt once which font it draws the emoji from.
    const int before = EmojiTextLayout::characterTrials();
    TextBox box;
    show(box, Man.repeated(2'500));
    const QMap<QString, int> glyphs = glyphsByFamily(&box);
    QCOMPARE(inStandIns(glyphs), 2'500);
    QCOMPARE(glyphs.value(colourEmojiFamily()), 0);
    QVERIFY(EmojiTextLayout::characterTrials() - before <= 1);
    const int tried = EmojiTextLayout::characterTrials();
    box.viewport()->repaint();
    setBoxText(&box, Man.repeated(2'400) + u"あ"_s);
    box.viewport()->repaint();
    QCOMPARE(EmojiTextLayout::characterTrials(), tried);
}

void tst_ColourEmoji::editsKeepTheStandIn()
{
    // Typed at the start of a line of emoji, before them and among them, the
    // emoji that moved stay in the stand-in.
    TextBox box;
    show(box, Man.repeated(200));
    box.setFocus();
    box.moveCursor(QTextCursor::Start);
    QTest::keyClicks(&box, u"xy"_s);
    box.insertPlainText(Man);
    QTest::keyClick(&box, Qt::Key_Right);
    QTest::keyClick(&box, Qt::Key_Right);
    QTest::keyClicks(&box, u"z"_s);
    box.viewport()->repaint();
    const QMap<QString, int> glyphs = glyphsByFamily(&box);
    QCOMPARE(inStandIns(glyphs), 201);
    QCOMPARE(glyphs.value(colourEmojiFamily()), 0);
    QCOMPARE(boxText(&box), u"xy"_s + Man.repeated(3) + u"z"_s + Man.repeated(198));
}

void tst_ColourEmoji::otherTextKeepsTheColourFont()
{
    // The stand-in draws nothing: no other text of the program falls back
    // to it, whatever its font.
    QVERIFY(!emojiStandInFamily().isEmpty());
    for (const QString &family :
         {u"DejaVu Serif"_s, u"IPAPGothic"_s, QApplication::font().family()}) {
        QTextLayout line(u"a"_s + Man, QFont(family));
        line.beginLayout();
        line.createLine();
        line.endLayout();
        QStringList families;
        for (const QGlyphRun &run : line.glyphRuns())
            families << run.rawFont().familyName();
        QVERIFY2(families.contains(colourEmojiFamily()), qPrintable(families.join(u", ")));
        QVERIFY(!families.contains(emojiStandInFamily()));
    }
}

void tst_ColourEmoji::settlesOnceShown()
{
    // The stand-in's formats are reported to the document once, when a line
    // is first laid out, and ask for one paint more: then the box is still,
    // scrolled or not.
    TextBox box;
    show(box, (Man.repeated(300) + u"\r\n"_s).repeated(200));
    int paints = 0;
    auto counter = [&paints](QObject *, QEvent *event) {
        paints += event->type() == QEvent::Paint;
        return false;
    };
    struct Filter : QObject {
        std::function<bool(QObject *, QEvent *)> counts;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            return counts(watched, event);
        }
    } filter;
    filter.counts = counter;
    box.viewport()->installEventFilter(&filter);
    for (int scrolled : {0, 100}) {
        box.verticalScrollBar()->setValue(scrolled);
        QTest::qWait(200);
        paints = 0;
        QTest::qWait(300);
        QCOMPARE(paints, 0);
    }
    QCOMPARE(inStandIns(glyphsByFamily(&box, 100)), 300);
}

QUORVANE_GUI_TEST_MAIN(tst_ColourEmoji)
#include "tst_colouremoji.moc"
