#include "app/form5.h"
#include "colour/colourfield.h"
#include "core/contrast.h"
#include "dialogs/form4.h"
#include "fixturefiles.h"
#include "gradient/appstate.h"
#include "gradient/gradient.h"
#include "gradient/resultlength.h"
#include "guitest.h"
#include "modaldialog.h"
#include "preview/emoji.h"
#include "preview/previewwindow.h"
#include "testform1.h"
#include "ui/boxtext.h"
#include "ui/clicklabel.h"
#include "ui/design.h"
#include "ui/pushbutton.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

// The preview window, driven through the main window and its own keys and
// buttons: what its page shows where, how it follows the result, what it
// counts as hard to read, and the picture it saves and copies.
class tst_Preview : public MainWindowTest
{
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around every test function, and around every data row of one,
    // so each row has its own main window, an empty folder and an empty error list.
    void init();
    void cleanup();

    void opensBesideTheMainWindow_data();
    void opensBesideTheMainWindow();
    void isAWindowBesideTheMainWindow();
    void windowKeys();
    void zoomKeys();
    void pictureShowsEachUnitsColour_data();
    void pictureShowsEachUnitsColour();
    void followsTheResult();
    void followsTheSourceWhenAsked();
    void lengthWhereTheResultGoes_data();
    void lengthWhereTheResultGoes();
    void lengthOverTheLimitIsRedAndSaid();
    void anEditFarDownKeepsItsPlace();
    void followsAnEditInEveryForm_data();
    void followsAnEditInEveryForm();
    void undoAcrossAConversionShowsItsForm();
    void largeResultKeepsTheWindowAnswering();
    void pageSettlesAfterEachCommand_data();
    void pageSettlesAfterEachCommand();
    void hardToRead_data();
    void hardToRead();
    void marksReadOnTheBackground_data();
    void marksReadOnTheBackground();
    void keepsItsSizeAsTheCountChanges_data();
    void keepsItsSizeAsTheCountChanges();
    void backgroundFromTheColourChooser();
    void savedPictureReadsBack();
    void pictureHasEmojiInTheirColours();
    void failedSaveSaysWhy();
    void saveBesideAKeptCopySaysWhere();
    void cancelledSaveWritesNothing();
    void pictureSaveHasItsOwnType();
    void tooLongAPageIsNoPicture();

private:
    // Opens the preview with Ctrl+Shift+V from the control, active.
    PreviewWindow *openPreview(QWidget *from = nullptr);
    // Converts the source with 実行 and waits until the preview follows.
    void convert(PreviewWindow *preview, const QString &source);
    void setColours(const ColourComponents &colour1, const ColourComponents &colour2);
    // Checks that the page shows each unit of the runs in its colour, read
    // from the page's picture at the unit's place; the blanks left without a
    // colour and the line breaks are no units.
    void verifyUnitsShown(PreviewWindow *preview, const QList<GradientRun> &runs);
    // Where a stretch of the page stands in its viewport.
    static QRect placeOf(const PreviewWindow *preview, int position, int length);

    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_errors; // what the preview told the user
    QFont m_font;
};

namespace {

// A pixel of exactly the colour within the area.
bool shows(const QImage &image, const QRect &area, const QColor &colour)
{
    // Clipping keeps pixelColor within the image. An area wholly outside gives an empty rectangle,
    // the loops do not run and the answer is false.
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (image.pixelColor(x, y) == colour)
                return true;
        }
    }
    return false;
}

// The pixels of a strong hue within the area: an emoji's own colours, which
// neither a grey unit nor a white page has.
int colourfulPixels(const QImage &image, const QRect &area)
{
    // A pixel counts when its strongest and weakest channels are at least 100 apart: grey 808080
    // has a difference of 0, an orange of 255, 160, 0 has 255. The comparison adds 1 or 0 to the
    // count.
    int count = 0;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int high = std::max({c.red(), c.green(), c.blue()});
            const int low = std::min({c.red(), c.green(), c.blue()});
            count += high - low >= 100;
        }
    }
    return count;
}

// The pixels within a few steps of the colour.
int pixelsNear(const QImage &image, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.red() - colour.red()) < 40 &&
                     std::abs(c.green() - colour.green()) < 40 &&
                     std::abs(c.blue() - colour.blue()) < 40;
        }
    }
    return count;
}

// Counts the clearly red pixels of the whole image, which is how the marks under hard-to-read text
// are found. The limits leave room for blended edges: 200, 60, 60 counts, while white and green do
// not.
int redPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() > 150 && c.green() < 80 && c.blue() < 80;
        }
    }
    return count;
}

// Also the main window's two colours when a test sets none, as the tests that convert "ab" without
// calling setColours rely on.
const ColourComponents White{255, 255, 255};
const ColourComponents Black{0, 0, 0};

} // namespace

void tst_Preview::init()
{
    m_font = QApplication::font();
    openMainWindow();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_errors.clear();
}

void tst_Preview::cleanup()
{
    closeMainWindow();
    // The desktop's font as it was: a test may have made it larger.
    QApplication::setFont(m_font);
    m_dir.reset();
}

// Returns null when no preview came, when it did not become active, or when its page was not up to
// date within qWaitFor's default five seconds. A caller has to check the result before using it.
// Without a control given, the keys go to Text1.
PreviewWindow *tst_Preview::openPreview(QWidget *from)
{
    if (!from)
        from = m_form->Text1;
    // The shortcut is sent to the control that has the focus, so the call also proves that this
    // control does not swallow it.
    from->setFocus();
    QTest::keySequence(from, QKeySequence(u"Ctrl+Shift+V"_s));
    PreviewWindow *preview = m_form->previewWindow();
    if (!preview || !QTest::qWaitForWindowActive(preview))
        return nullptr;
    // Set on every opening, so a test can compare the wording of what went wrong. The second
    // string of the callback is dropped.
    preview->showError = [this](const QString &message, const QString &) { m_errors << message; };
    return QTest::qWaitFor([preview] { return preview->isUpToDate(); }) ? preview : nullptr;
}

// Leaves the preview showing the new result. The checks in here return from this helper alone:
// after a failure the test is marked as failed, but the calling function goes on with its next
// line.
void tst_Preview::convert(PreviewWindow *preview, const QString &source)
{
    setBoxText(m_form->Text1, source);
    QTest::mouseClick(m_form->Command1, Qt::LeftButton);
    // Without this check the wait below could be met by the page of the previous result, before
    // the new one was even noticed.
    QVERIFY(!preview->isUpToDate()); // the change is seen at once
    QTRY_VERIFY(preview->isUpToDate());
}

// Goes through the text fields, as a user's typing would, in the notation that formatColourText
// writes. It takes effect on the page with the next conversion.
void tst_Preview::setColours(const ColourComponents &colour1, const ColourComponents &colour2)
{
    m_form->Text3->setText(formatColourText(colour1));
    m_form->Text4->setText(formatColourText(colour2));
}

void tst_Preview::verifyUnitsShown(PreviewWindow *preview, const QList<GradientRun> &runs)
{
    QList<GradientRun> units;
    for (const GradientRun &run : runs) {
        if (!run.lineBreak && !run.blank)
            units << run;
    }
    QCOMPARE(preview->units().size(), units.size());
    const QImage picture = preview->page()->viewport()->grab().toImage();
    const QString lines = preview->page()->document()->toPlainText();
    int searchFrom = 0;
    for (qsizetype i = 0; i < units.size(); ++i) {
        const QString text = units.at(i).text;
        const QList<PageInk> &ink = preview->units().at(i);
        if (showsAsEmoji(text)) {
            // In its own colours, from the colour font: no ink to be read.
            QVERIFY(ink.isEmpty());
            const int at = int(lines.indexOf(text, searchFrom));
            QVERIFY(at >= 0);
            const QRect place = placeOf(preview, at, int(text.size()));
            QVERIFY2(colourfulPixels(picture, place) >= 20, qPrintable(text));
            searchFrom = at + int(text.size());
            continue;
        }
        QCOMPARE(ink.size(), 1);
        QCOMPARE(ink.front().colour, units.at(i).colour);
        QCOMPARE(lines.mid(ink.front().position, ink.front().length), text);
        const QRect place = placeOf(preview, ink.front().position, ink.front().length);
        QVERIFY2(shows(picture, place, toQColor(units.at(i).colour)),
                 qPrintable(text + u' ' + formatColourText(units.at(i).colour)));
        searchFrom = ink.front().position + ink.front().length;
    }
}

// Spans from the caret before the stretch to the caret after it, with the height of the first. It
// holds for a stretch within one line, since the end's own line is not looked at. The coordinates
// are those of the viewport, so they move when the page is scrolled or zoomed.
QRect tst_Preview::placeOf(const PreviewWindow *preview, int position, int length)
{
    QTextCursor cursor(preview->page()->document());
    cursor.setPosition(position);
    const QRect start = preview->page()->cursorRect(cursor);
    cursor.setPosition(position + length);
    const QRect end = preview->page()->cursorRect(cursor);
    return QRect(QPoint(start.left(), start.top()), QPoint(end.left(), start.bottom()));
}

// The expected side is decided by where the main window stands, 250 pixels wide in both rows.
void tst_Preview::opensBesideTheMainWindow_data()
{
    QTest::addColumn<int>("mainLeft");
    QTest::addColumn<bool>("right"); // to the right of the main window, else to its left

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QTest::newRow("room on the right") << screen.left() << true;
    // With a screen whose last column is 1279 the window starts at 1019 and its 250 pixels end at
    // 1268. That leaves 11 columns to its right, too few for the preview, which has to go to the
    // left.
    QTest::newRow("at the screen's right edge") << screen.right() - 260 << false;
}

void tst_Preview::opensBesideTheMainWindow()
{
    QFETCH(int, mainLeft);
    QFETCH(bool, right);

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Narrow enough that the preview can fit beside it on the side that the row names.
    m_form->resize(250, m_form->height());
    m_form->move(mainLeft, screen.top());
    // The window system may carry out a move later than the call, and the preview is placed from
    // the frame as it is when it opens.
    QTRY_COMPARE(m_form->frameGeometry().left(), mainLeft);
    PreviewWindow *preview = openPreview();
    QVERIFY(preview);
    const QRect main = m_form->frameGeometry();
    const QRect beside = preview->frameGeometry();
    QVERIFY(screen.contains(beside));
    QCOMPARE(beside.top(), main.top());
    // QRect's right edge is the last column inside the rectangle, so the strict comparisons mean
    // that the two frames share no column.
    if (right)
        QVERIFY2(beside.left() > main.right(),
                 qPrintable(u"%1 %2"_s.arg(beside.left()).arg(main.right())));
    else
        QVERIFY2(beside.right() < main.left(),
                 qPrintable(u"%1 %2"_s.arg(beside.right()).arg(main.left())));
}

void tst_Preview::isAWindowBesideTheMainWindow()
{
    PreviewWindow *preview = openPreview();
    QVERIFY(preview);
    QCOMPARE(preview->windowTitle(), u"Quorvane プレヴュー"_s);
    QVERIFY(preview->isWindow());
    // A window of its own for a screen reader, named.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(preview);
    // The interface is asked for directly, so no screen reader has to be running.
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Window);
    QCOMPARE(accessible->text(QAccessible::Name), u"Quorvane プレヴュー"_s);

    // Not modal: the main window takes input while it is open.
    QVERIFY(!preview->isModal());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // The preview took the activation when it opened; keys reach Text1 only after the main window
    // has it back.
    QVERIFY(showActive(m_form.get()));
    m_form->Text1->setFocus();
    QTest::keyClicks(m_form->Text1, u"typed"_s);
    QCOMPARE(boxText(m_form->Text1), u"typed"_s);
    QVERIFY(preview->isVisible());
}

void tst_Preview::windowKeys()
{
    // Ctrl+Shift+V from every control of the main window opens the one
    // preview; Escape, Ctrl+W and the close box close it, and it opens
    // again as the user left it.
    PreviewWindow *first = nullptr;
    // Picks the way of closing in turn. The five controls give Escape, Ctrl+W, close, Escape,
    // Ctrl+W, so each way is followed by at least one further opening.
    int closing = 0;
    for (const char *name : {"Text1", "Text2", "Command1", "Text3", "Text4"}) {
        QVERIFY(showActive(m_form.get()));
        auto *control = m_form->findChild<QWidget *>(QLatin1String(name));
        PreviewWindow *preview = openPreview(control);
        QVERIFY2(preview, name);
        if (!first) {
            // Black is clicked in the first round alone. The later rounds find it still checked,
            // which shows that closing hides the window and keeps its state; the pointer kept here
            // also relies on that.
            first = preview;
            preview->black()->click();
        }
        QCOMPARE(preview, first);
        QVERIFY(preview->black()->isChecked());
        switch (closing++ % 3) {
        case 0:
            QTest::keyClick(preview, Qt::Key_Escape);
            break;
        case 1:
            QTest::keySequence(preview, QKeySequence(u"Ctrl+W"_s));
            break;
        default:
            QVERIFY(preview->close());
        }
        QVERIFY2(!preview->isVisible(), name);
    }
    // Closing the preview ends nothing else.
    QCOMPARE(m_form->endCount, 0);
    // Closing one window must not count as closing the last one and end the program.
    QVERIFY(m_form->isVisible());
}

void tst_Preview::zoomKeys()
{
    PreviewWindow *preview = openPreview();
    QVERIFY(preview);
    const qreal desktop = QApplication::font().pointSizeF();
    auto size = [preview] { return preview->page()->font().pointSizeF(); };
    QCOMPARE(preview->zoom(), 100);
    QCOMPARE(size(), desktop);

    QTest::keySequence(preview, QKeySequence::ZoomIn);
    QCOMPARE(preview->zoom(), 110);
    QTest::keyClick(preview, Qt::Key_Equal, Qt::ControlModifier); // the + key without Shift
    QCOMPARE(preview->zoom(), 125);
    QCOMPARE(size(), desktop * 1.25);
    QCOMPARE(preview->page()->document()->defaultFont().pointSizeF(), desktop * 1.25);
    QTest::keySequence(preview, QKeySequence::ZoomOut);
    QCOMPARE(preview->zoom(), 110);
    QTest::keyClick(preview, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(preview->zoom(), 100);
    for (int i = 0; i < 20; ++i)
        QTest::keySequence(preview, QKeySequence::ZoomOut);
    QCOMPARE(preview->zoom(), 50);
    for (int i = 0; i < 20; ++i)
        QTest::keySequence(preview, QKeySequence::ZoomIn);
    QCOMPARE(preview->zoom(), 400);
    QCOMPARE(size(), desktop * 4);

    // Ctrl and the wheel take the same steps.
    QTest::keyClick(preview, Qt::Key_0, Qt::ControlModifier);
    QWidget *viewport = preview->page()->viewport();
    const QPoint at = viewport->rect().center();
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QCOMPARE(preview->zoom(), 110);

    // The page takes the focus and the keyboard scrolls it; the window's
    // keys still act there.
    convert(preview, u"a"_s + u"\r\n"_s.repeated(150) + u"b"_s);
    QVERIFY(showActive(preview));
    preview->page()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), preview->page());
    QCOMPARE(preview->page()->verticalScrollBar()->value(), 0);
    QTest::keyClick(preview->page(), Qt::Key_PageDown);
    QVERIFY(preview->page()->verticalScrollBar()->value() > 0);
    QTest::keySequence(preview->page(), QKeySequence::ZoomIn);
    QCOMPARE(preview->zoom(), 125);
    QGuiApplication::clipboard()->clear();
    QTest::keySequence(preview->page(), QKeySequence::Copy);
    QTRY_VERIFY(!QGuiApplication::clipboard()->image().isNull());
    QTest::keyClick(preview->page(), Qt::Key_Escape);
    QVERIFY(!preview->isVisible());
}

Q_DECLARE_METATYPE(ColourComponents)
Q_DECLARE_METATYPE(OutputForm)
Q_DECLARE_METATYPE(GradientMix)

void tst_Preview::pictureShowsEachUnitsColour_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<ColourComponents>("colour1");
    QTest::addColumn<ColourComponents>("colour2");
    QTest::addColumn<bool>("perLine");
    QTest::addColumn<bool>("foldBack");
    QTest::addColumn<bool>("black"); // on a black page, else a white one
    QTest::addColumn<OutputForm>("form");
    QTest::addColumn<GradientMix>("mix"); // グラデーション

    const ColourComponents red{255, 0, 0};
    const ColourComponents blue{0, 0, 255};
    const ColourComponents green{0, 255, 0};
    const OutputForm font = OutputForm::FontTags;
    QTest::newRow("per character")
        << u"abcdef"_s << Black << red << false << false << false << font << GradientMix{};
    QTest::newRow("per character, two lines")
        << u"abc\r\ndef"_s << red << blue << false << false << false << font << GradientMix{};
    QTest::newRow("per line") << u"one\r\ntwo\r\nthree"_s << red << blue << true << false << false
                              << font << GradientMix{};
    QTest::newRow("fold-back") << u"abcde"_s << red << blue << false << true << false << font
                               << GradientMix{};
    QTest::newRow("Japanese") << u"あいうえお"_s << Black << blue << false << false << false << font
                              << GradientMix{};
    QTest::newRow("on black") << u"abc"_s << White << green << false << false << true << font
                              << GradientMix{};
    QTest::newRow("emoji") << u"a\U0001F600b"_s << Black << blue << false << false << false << font
                           << GradientMix{};
    QTest::newRow("a flag") << u"a\U0001F1EF\U0001F1F5b"_s << Black << blue << false << false
                            << false << font << GradientMix{};
    QTest::newRow("a heart asked as a picture")
        << u"a\u2764\uFE0Fb"_s << Black << blue << false << false << false << font << GradientMix{};
    QTest::newRow("HTML5 per line") << u"one\r\ntwo"_s << red << blue << true << false << false
                                    << OutputForm::SpanStyles << GradientMix{};
    QTest::newRow("BBCode") << u"ab\ncd"_s << red << blue << false << false << false
                            << OutputForm::BBCode << GradientMix{};
    QTest::newRow("MFM, on black") << u"ab\r\ncd"_s << White << green << false << false << true
                                   << OutputForm::Mfm << GradientMix{};
    const GradientMix rainbow{MixSpace::Oklch, HueArc::Shorter, gradientPresets().front().stops,
                              false};
    QTest::newRow("OKLCH through the rainbow's stops")
        << u"Quorvaneの虹色"_s << red << ColourComponents{0x8B, 0x00, 0xFF} << false << false
        << false << font << rainbow;
    QTest::newRow("OKLCH the longer way, fold-back, MFM")
        << u"abcdefg"_s << red << blue << false << true << false << OutputForm::Mfm
        << GradientMix{MixSpace::Oklch, HueArc::Longer, {}, false};
    QTest::newRow("blanks without a colour, per line")
        << u"one\r\n \u3000\r\ntwo\r\nthree"_s << red << blue << true << false << false << font
        << GradientMix{MixSpace::Oklab, HueArc::Shorter, {{green, 50}}, true};
    QTest::newRow("blanks without a colour, BBCode")
        << u"a b\u3000c\td"_s << red << blue << false << false << false << OutputForm::BBCode
        << GradientMix{MixSpace::Srgb, HueArc::Shorter, {}, true};
}

void tst_Preview::pictureShowsEachUnitsColour()
{
    QFETCH(QString, source);
    QFETCH(ColourComponents, colour1);
    QFETCH(ColourComponents, colour2);
    QFETCH(bool, perLine);
    QFETCH(bool, foldBack);
    QFETCH(bool, black);
    QFETCH(OutputForm, form);
    QFETCH(GradientMix, mix);

    // The test command installs a colour emoji font (fonts-noto-color-emoji).
    QVERIFY2(!colourEmojiFamily().isEmpty(), "no colour emoji font");
    setColours(colour1, colour2);
    m_state->PerLine = perLine ? -1 : 0;
    m_state->FoldBack = foldBack ? 1 : 0;
    m_state->Format.Form = form;
    m_state->Mix = mix;
    PreviewWindow *preview = openPreview();
    QVERIFY(preview);
    if (black)
        preview->black()->click();
    // Large, so that every stroke has pixels of its colour alone.
    for (int i = 0; i < 7; ++i)
        QTest::keySequence(preview, QKeySequence::ZoomIn);
    QCOMPARE(preview->zoom(), 300);
    convert(preview, source);

    const GradientRuns runs = gradientRuns(source, m_state->conversionSettings());
    QVERIFY(!runs.overflow);
    verifyUnitsShown(preview, runs.runs);
    if (QTest::currentTestFailed())
        return;
    // The page itself.
    const QImage picture = preview->page()->viewport()->grab().toImage();
    QCOMPARE(picture.pixelColor(1, 1), black ? QColor(Qt::black) : QColor(Qt::white));
}

void tst_Preview::followsTheResult()
{
    PreviewWindow *preview = openPreview();
    QVERIFY(preview);
    QVERIFY(preview->page()->document()->isEmpty());
    QVERIFY(!preview->saveImageButton()->isEnabled());

    // After 実行.
    convert(preview, u"ab"_s);
    QCOMPARE(preview->page()->document()->toPlainText(), u"ab"_s);
    QCOMPARE(preview->units().size(), 2);
    QCOMPARE(preview->units().at(1).front().colour, White);
    QVERIFY(preview->saveImageButton()->isEnabled());
    const QString markup = boxText(m_form->Text2);

    // After an edit in the result box: a unit typed in front.
    QVERIFY(showActive(m_form.get()));
    m_form->Text2->setFocus();
    m_form->Text2->moveCursor(QTextCursor::Start);
    QTest::keyClicks(m_form->Text2, u"<font color=#FF0000>c</font>"_s);
    QVERIFY(!preview->isUpToDate());
    QTRY_VERIFY(preview->isUpToDate());
    QCOMPARE(preview->page()->document()->toPlainText(), u"cab"_s);
    QCOMPARE(preview->units().size(), 3);
    QCOMPARE(preview->units().at(0).front().colour, (ColourComponents{255, 0, 0}));

    // After an undo, back to what 実行 wrote.
    for (int i = 0; i < 40 && boxText(m_form->Text2) != markup; ++i)
        QTest::keySequence(m_form->Text2, QKeySequence::Undo);
    QCOMPARE(boxText(m_form->Text2), markup);
    QTRY_VERIFY(preview->isUpToDate());
    QCOMPARE(preview->page()->document()->toPlainText(), u"ab"_s);

    // A load changes the source, not the result: the page stays.
    m_form->dialog().answerFile(writeFile(m_dir->filePath(u"source.txt"_s), "xyz\r\n"_ba));
    m_form->Text1->setFocus();
    QTest::keySequence(m_form->Text1, QKeySequence(u"Ctrl+R"_s));
    QVERIFY(m_form->waitForCommand());
    QCOMPARE(boxText(m_form->Text1), u"xyz\r\n"_s);
    QVERIFY(preview->isUpToDate());
    QCOMPARE(preview->page()->document()->toPlainText(), u"ab"_s);

    // The overflow message is no page: a line in its place says so, and
    // there is no picture to save or copy.
    convert(preview, QString(MaxUnits + 1, u'x'));
    QCOMPARE(boxText(m_form->Text2), OverflowMessage);
    QVERIFY(preview->page()->document()->isEmpty());
    QCOMPARE(preview->page()->placeholderText(), PreviewWindow::NoPage);
    const QImage noPage = preview->page()->viewport()->grab().toImage();
    QVERIFY(shows(noPage, noPage.rect(), QColor(96, 96, 96)));
    QVERIFY(preview->units().isEmpty());
    QCOMPARE(preview->hardToReadLabel()->text(), QString());
    QVERIFY(!preview->hasPicture());
    QVERIFY(!preview->saveImageButton()->isEnabled());
    QVERIFY(!preview->copyImageButton()->isEnabled());
    QCOMPARE(openPreview(), preview);
    QTRY_COMPARE(QApplication::activeWindow(), preview);
    const int dialogs = int(m_form->dialog().shown.size());
    QTest::keySequence(preview, QKeySequence(u"Ctrl+S"_s));
    QCOMPARE(m_form->dialog().shown.size(), dialogs);
    QGuiApplication::clipboard()->setText(u"kept"_s);
    QTest::keySequence(preview, QKeySequence(u"Ctrl+C"_s));
    QCOMPARE(QGuiApplication::clipboard()->text(), u"kept"_s);
    // Ctrl+Z in the box brings back the markup, and the page with it.
    QVERIFY(showActive(m_form.get()));
    m_form->Text2->setFocus();
    QTest::keySequence(m_form->Text2, QKeySequence::Undo);
    QCOMPARE(m_form->Text2->palette().color(QPalette::Text), QColor(Qt::black));
    QTRY_VERIFY(preview->isUpToDate());
    QCOMPARE(preview->page()->document()->toPlainText(), u"ab"_s);
    QCOMPARE(preview->page()->placeholderText(), QString());
    QVERIFY(preview->saveImageButton()->isEnabled());
    // An edited message is text like any other.
    QTest::keySequence(m_form->Text2, QKeySequence::Redo);
    QCOMPARE(boxText(m_form->Text2), OverflowMessage);
    QCOMPARE(m_form->Text2->palette().color(QPalette::Text), QColor(255, 0, 0));
    QTest::keyClick(m_form->Text2, Qt::Key_End);
    QTest::keyClicks(m_form->Text2, u"!"_s);
    QTRY_VERIFY(preview->isUpToDate());
    QCOMPARE(preview->page()->document()->toPlainText(), OverflowMessage + u"!"_s);
    QVERIFY(preview->hasPicture());

    // While the window is closed it follows nothing; opened, it shows the
    // result as it is then.
    QTest::keyClick(preview, Qt::Key_Escape);
    setBoxText(m_form->Text1, u"new"_s);
    QTest::mouseClick(m_form->Command1, Qt::LeftButton);
    QVERIFY(preview->isUpToDate());
    QCOMPARE(openPreview(), preview);
    QCOMPARE(preview->page()->document()->toPlainText(), u"new"_s);
}

// With 入力に追従 the page follows the source as it is typed, converted
// with the settings as they are, and the result box stays as 実行 left it.
void tst_Preview::followsTheSourceWhenAsked()
{
    PreviewWindow *preview = openPreview();
    QVERIFY(preview);
    // Large, so that every stroke has pixels of its colour alone.
    for (int i = 0; i < 7; ++i)
        QTest::keySequence(preview, QKeySequence::ZoomIn);
    // Off at every start: the page follows the result box.
    QCOMPARE(preview->followInput()->text(), u"入力に追従(&I)"_s);
    QVERIFY(!preview->followInput()->isChecked());
    QVERIFY(preview->followInput()->isEnabled());
    convert(preview, u"ab"_s);
    const QString written = boxText(m_form->Text2);
    QVERIFY(showActive(m_form.get()));
    m_form->Text1->setFocus();
    m_form->Text1->moveCursor(QTextCursor::End);
    QTest::keyClicks(m_form->Text1, u"c"_s);
    QVERIFY(preview->isUpToDate());
    QCOMPARE(preview->page()->document()->toPlainText(), u"ab"_s);

    // On: the source at once, as 実行 would write it now.
    preview->followInput()->click();
    QVERIFY(preview->followsInput());
    QTRY_VERIFY(preview->isUpToDate());
    QCOMPARE(preview->page()->document()->toPlainText(), u"abc"_s);
    verifyUnitsShown(preview, gradientRuns(u"abc"_s, m_state->conversionSettings()).runs);
    QCOMPARE(boxText(m_form->Text2), written);

    // Typing follows once it rests; a colour typed in a field too.
    QTest::keyClicks(m_form->Text1, u"-de"_s);
    QVERIFY(!preview->isUpToDate());
    QTRY_VERIFY(preview->isUpToDate());
    QCOMPARE(preview->page()->document()->toPlainText(), u"abc-de"_s);
    m_form->Text4->setText(u"FF0000"_s);
    QVERIFY(!preview->isUpToDate());
    QTRY_VERIFY(preview->isUpToDate());
    verifyUnitsShown(preview, gradientRuns(u"abc-de"_s, m_state->conversionSettings()).runs);
    QCOMPARE(preview->units().back().front().colour, (ColourComponents{255, 0, 0}));

    // An edit of the result box is not what the page shows now.
    setBoxText(m_form->Text2, u"<font color=#00FF00>x</font>"_s);
    QVERIFY(preview->isUpToDate());
    QCOMPARE(preview->page()->document()->toPlainText(), u"abc-de"_s);

    // The settings that the dialogs store: the page follows them.
    QVERIFY(actOnModalDialog<Form5>([&] { m_form->SetGradient->trigger(); },
                                    [](Form5 *d) {
                                        d->Option3->click();
                                        d->Command5.front()->click();
                                        d->Check1->click();
                                        d->Command1->click();
                                    }));
    QCOMPARE(m_state->Mix.Space, MixSpace::Oklch);
    QTRY_VERIFY(preview->isUpToDate());
    QCOMPARE(preview->page()->document()->toPlainText(), u"abc-de"_s);
    verifyUnitsShown(preview, gradientRuns(u"abc-de"_s, m_state->conversionSettings()).runs);
    QVERIFY(actOnModalDialog<Form4>([&] { m_form->SetSave->trigger(); },
                                    [](Form4 *d) {
                                        d->Option4->click();
                                        d->Command1->click();
                                    }));
    QTRY_VERIFY(preview->isUpToDate());
    QVERIFY(preview->lengthLabel()->text().endsWith(u" / 3,000"_s));
    verifyUnitsShown(preview, gradientRuns(u"abc-de"_s, m_state->conversionSettings()).runs);
    QCOMPARE(boxText(m_form->Text2), u"<font color=#00FF00>x</font>"_s);

    // A source 実行 would refuse is no page.
    setBoxText(m_form->Text1, QString(MaxUnits + 1, u'x'));
    QTRY_VERIFY(preview->isUpToDate());
    QCOMPARE(preview->page()->placeholderText(), PreviewWindow::NoPage);
    QCOMPARE(preview->lengthLabel()->text(), QString());
    QVERIFY(!preview->lengthLabel()->isVisible());

    // Off: the result box's page again, at once.
    preview->followInput()->click();
    QTRY_VERIFY(preview->isUpToDate());
    QCOMPARE(preview->page()->document()->toPlainText(), u"x"_s);
    QCOMPARE(preview->units().front().front().colour, (ColourComponents{0, 255, 0}));
    QCOMPARE(boxText(m_form->Text1), QString(MaxUnits + 1, u'x'));
}

void tst_Preview::lengthWhereTheResultGoes_data()
{
    QTest::addColumn<OutputForm>("form");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("perLine");
    QTest::addColumn<QString>("length");

    // Three units of 28 characters in the design's form, of 20 in MFM, where
    // a note holds 3,000 of Misskey's count.
    QTest::newRow("the design's form")
        << OutputForm::FontTags << u"abc"_s << false << u"長さ: 84 文字"_s;
    QTest::newRow("MFM") << OutputForm::Mfm << u"abc"_s << false << u"長さ: 60 / 3,000"_s;
    // A line break is one character to a reader; to Misskey a CR LF is one.
    QTest::newRow("MFM per line") << OutputForm::Mfm << u"a\r\nb"_s << true
                                  << u"長さ: 42 / 3,000"_s;
    QTest::newRow("BBCode, an emoji one character")
        << OutputForm::BBCode << u"👨‍👩"_s << false << u"長さ: 24 文字"_s;
    QTest::newRow("HTML5 per line, with thousands")
        << OutputForm::SpanStyles << QString(1000, u'x') << true << u"長さ: 1,040 文字"_s;
}

void tst_Preview::lengthWhereTheResultGoes()
{
    QFETCH(OutputForm, form);
    QFETCH(QString, source);
    QFETCH(bool, perLine);
    QFETCH(QString, length);

    m_state->Format.Form = form;
    m_state->PerLine = perLine ? -1 : 0;
    PreviewWindow *preview = openPreview();
    QVERIFY(preview);
    convert(preview, source);
    QCOMPARE(preview->lengthLabel()->text(), length);
    const ResultLength counted = resultLength(boxText(m_form->Text2), form);
    QVERIFY(length.contains(QLocale(QLocale::Japanese).toString(qlonglong(counted.length))));
    QVERIFY(!counted.overLimit());
    QCOMPARE(preview->lengthLabel()->palette().color(QPalette::WindowText),
             preview->palette().color(QPalette::WindowText));

    // An edit counts as it stands.
    QVERIFY(showActive(m_form.get()));
    m_form->Text2->setFocus();
    m_form->Text2->moveCursor(QTextCursor::End);
    QTest::keyClicks(m_form->Text2, u"xy"_s);
    QTRY_VERIFY(preview->isUpToDate());
    const ResultLength edited = resultLength(boxText(m_form->Text2), form);
    QCOMPARE(edited.length, counted.length + 2);
    QVERIFY(preview->lengthLabel()->text().startsWith(
        u"長さ: "_s + QLocale(QLocale::Japanese).toString(qlonglong(edited.length))));
}

// Beyond what a note holds, the figure is red, and a screen reader hears it
// at the moment it goes over.
void tst_Preview::lengthOverTheLimitIsRedAndSaid()
{
    m_state->Format.Form = OutputForm::Mfm;
    m_state->PerLine = -1;
    PreviewWindow *preview = openPreview();
    QVERIFY(preview);
    QStringList alerts; // what a screen reader was given to say
    preview->announce = [&alerts](QWidget *control) { alerts << control->accessibleName(); };
    // Two lines, each in an element of 19 and a CR LF that Misskey counts as
    // one: 2,999 and then 3,001 of 3,000.
    const QString line(1480, u'x');
    auto lines = [&line](int length) {
        return line + u"\r\n"_s + QString(length - 2 * 20 - line.size(), u'y');
    };
    convert(preview, lines(2999));
    const ResultLength under = resultLength(boxText(m_form->Text2), OutputForm::Mfm);
    QCOMPARE(under.length, 2999);
    QCOMPARE(preview->lengthLabel()->text(), u"長さ: 2,999 / 3,000"_s);
    QCOMPARE(preview->lengthLabel()->palette().color(QPalette::WindowText),
             preview->palette().color(QPalette::WindowText));
    QVERIFY(alerts.isEmpty());

    convert(preview, lines(3001));
    QCOMPARE(preview->lengthLabel()->text(), u"長さ: 3,001 / 3,000"_s);
    QCOMPARE(preview->lengthLabel()->palette().color(QPalette::WindowText), QColor(204, 0, 0));
    QCOMPARE(preview->lengthLabel()->accessibleName(),
             u"長さ: 3,001 / 3,000、上限を超えています"_s);
    QCOMPARE(alerts, QStringList{preview->lengthLabel()->accessibleName()});
    // Still over: said once.
    convert(preview, lines(3010));
    QCOMPARE(alerts.size(), 1);
    // Back under, in the window's own colour.
    convert(preview, u"ab"_s);
    QCOMPARE(preview->lengthLabel()->palette().color(QPalette::WindowText),
             preview->palette().color(QPalette::WindowText));
    QCOMPARE(preview->lengthLabel()->accessibleName(), preview->lengthLabel()->text());
    QCOMPARE(alerts.size(), 1);
}

// A line edited far down the result stays in view: the new page keeps the
// place that the old one was scrolled to.
void tst_Preview::anEditFarDownKeepsItsPlace()
{
    m_state->PerLine = -1;
    PreviewWindow *preview = openPreview();
    QVERIFY(preview);
    QStringList lines;
    for (int i = 1; i <= 150; ++i)
        lines << u"line %1"_s.arg(i);
    convert(preview, lines.join(u"\r\n"_s));
    QScrollBar *bar = preview->page()->verticalScrollBar();
    QVERIFY(bar->maximum() > 100);
    bar->setValue(100);
    const int scrolled = bar->value();
    QVERIFY(scrolled > 0);

    QVERIFY(showActive(m_form.get()));
    m_form->Text2->setFocus();
    m_form->Text2->moveCursor(QTextCursor::End);
    QTest::keyClicks(m_form->Text2, u"<font color=#FF0000>z</font>"_s);
    QVERIFY(!preview->isUpToDate());
    QTRY_VERIFY(preview->isUpToDate());
    QVERIFY(preview->page()->document()->toPlainText().endsWith(u"line 150\nz"_s));
    QCOMPARE(bar->value(), scrolled);
}

void tst_Preview::followsAnEditInEveryForm_data()
{
    // Each row types a red c in the syntax of its own form.
    QTest::addColumn<OutputForm>("form");
    QTest::addColumn<QString>("typed"); // in front of what 実行 wrote

    QTest::newRow("the design's") << OutputForm::FontTags << u"<font color=#FF0000>c</font>"_s;
    QTest::newRow("HTML5") << OutputForm::SpanStyles << u"<span style=\"color:#FF0000\">c</span>"_s;
    QTest::newRow("BBCode") << OutputForm::BBCode << u"[color=#FF0000]c[/color]"_s;
    QTest::newRow("MFM") << OutputForm::Mfm << u"$[fg.color=FF0000 c]"_s;
}

void tst_Preview::followsAnEditInEveryForm()
{
    QFETCH(OutputForm, form);
    QFETCH(QString, typed);

    // Chosen before the conversion, so that the markup 実行 writes and the unit typed in front of it
    // are in the same form.
    m_state->Format.Form = form;
    PreviewWindow *preview = openPreview();
    QVERIFY(preview);
    convert(preview, u"ab"_s);
    QCOMPARE(preview->page()->document()->toPlainText(), u"ab"_s);

    QVERIFY(showActive(m_form.get()));
    m_form->Text2->setFocus();
    m_form->Text2->moveCursor(QTextCursor::Start);
    QTest::keyClicks(m_form->Text2, typed);
    QVERIFY(!preview->isUpToDate());
    QTRY_VERIFY(preview->isUpToDate());
    QCOMPARE(preview->page()->document()->toPlainText(), u"cab"_s);
    QCOMPARE(preview->units().size(), 3);
    QCOMPARE(preview->units().at(0).front().colour, (ColourComponents{255, 0, 0}));
    // The two units that were there keep their own colours; the new one in front does not shift
    // the gradient.
    QCOMPARE(preview->units().at(1).front().colour, Black);
    QCOMPARE(preview->units().at(2).front().colour, White);
}

// Ctrl+Z across a 実行 in another form: the page reads the text in the
// form it was written in.
void tst_Preview::undoAcrossAConversionShowsItsForm()
{
    PreviewWindow *preview = openPreview();
    QVERIFY(preview);
    m_state->Format.Form = OutputForm::FontTags;
    convert(preview, u"赤青"_s);
    m_state->Format.Form = OutputForm::BBCode;
    m_state->Format.EscapeMarks = true;
    convert(preview, u"赤青"_s);
    QCOMPARE(preview->page()->document()->toPlainText(), u"赤青"_s);
    m_form->Text2->setFocus();
    QTest::keySequence(m_form->Text2, QKeySequence::Undo);
    QVERIFY(boxText(m_form->Text2).startsWith(u"<font"_s));
    QTRY_VERIFY(preview->isUpToDate());
    QCOMPARE(preview->page()->document()->toPlainText(), u"赤青"_s);
    QCOMPARE(preview->units().size(), 2);
    QCOMPARE(preview->units().at(1).front().colour, White);
    QTest::keySequence(m_form->Text2, QKeySequence::Redo);
    QVERIFY(boxText(m_form->Text2).startsWith(u"[color"_s));
    QTRY_VERIFY(preview->isUpToDate());
    QCOMPARE(preview->page()->document()->toPlainText(), u"赤青"_s);
}

void tst_Preview::largeResultKeepsTheWindowAnswering()
{
    // The largest result per character: 499,999 line breaks. The page is
    // built on a thread while the window goes on with its events.
    PreviewWindow *preview = openPreview();
    QVERIFY(preview);
    setBoxText(m_form->Text1, u"a"_s + u"\r\n"_s.repeated(499'999) + u"b"_s);
    QTest::mouseClick(m_form->Command1, Qt::LeftButton);
    QTRY_VERIFY(preview->isBuilding());
    // The timer can fire only while the main thread handles events. A build on that thread would
    // hold it back, and a timer gives one timeout for all the intervals it missed, so two or more
    // ticks show that the window went on answering.
    int ticks = 0;
    QTimer tick;
    // The slot writes to ticks by reference. That is sound because tick is declared after it and
    // so is destroyed first.
    connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(5);
    QTRY_VERIFY_WITH_TIMEOUT(!preview->isBuilding(), 30000);
    QVERIFY2(ticks >= 2, qPrintable(QString::number(ticks)));
    // The end of the build is not yet the end of the work: the page still has to show what was
    // built, so this is awaited separately.
    QTRY_VERIFY(preview->isUpToDate());
    // 499,999 breaks separate 500,000 lines, the first holding a and the last b.
    QCOMPARE(preview->page()->document()->blockCount(), 500'000);
}

namespace {

// Counts what the page's view does on its own: a scroll bar shown or hidden,
// a paint of the page.
class ViewActivity : public QObject
{
public:
    explicit ViewActivity(const PageView *page)
    {
        page->verticalScrollBar()->installEventFilter(this);
        page->horizontalScrollBar()->installEventFilter(this);
        page->viewport()->installEventFilter(this);
    }
    int events = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        events += type == QEvent::Show || type == QEvent::Hide || type == QEvent::Paint;
        return false;
    }
};

} // namespace

void tst_Preview::pageSettlesAfterEachCommand_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("実行 again") << u"execute"_s;
    QTest::newRow("zoom") << u"zoom"_s;
    QTest::newRow("background") << u"background"_s;
    QTest::newRow("an edit in the result box") << u"edit"_s;
}

void tst_Preview::pageSettlesAfterEachCommand()
{
    // A page of a few wrapped lines, whose length once made the view show
    // and hide its scroll bar at every paint, for good, after a second 実行.
    QFETCH(QString, command);
    setBoxText(m_form->Text1, u"私は日本の東京に住み、毎日会社へ電車で行く。gradient "_s.repeated(3));
    QTest::mouseClick(m_form->Command1, Qt::LeftButton);
    PreviewWindow *preview = openPreview();
    QVERIFY(preview);
    if (command == u"execute") {
        QTest::mouseClick(m_form->Command1, Qt::LeftButton);
    } else if (command == u"zoom") {
        QTest::keySequence(preview, QKeySequence::ZoomIn);
    } else if (command == u"background") {
        preview->black()->click();
    } else {
        QVERIFY(showActive(m_form.get()));
        m_form->Text2->setFocus();
        m_form->Text2->moveCursor(QTextCursor::End);
        QTest::keyClicks(m_form->Text2, u"<font color=#FF0000>c</font>"_s);
    }
    QTRY_VERIFY(preview->isUpToDate());
    // What the command asked for is painted within a few passes of the event
    // loop; after them the view does nothing more.
    for (int pass = 0; pass < 20; ++pass)
        QCoreApplication::processEvents();
    ViewActivity activity(preview->page());
    for (int pass = 0; pass < 100; ++pass)
        QCoreApplication::processEvents();
    QCOMPARE(activity.events, 0);
    QVERIFY(preview->page()->document()->firstBlock().layout()->lineCount() > 1);
}

void tst_Preview::hardToRead_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<ColourComponents>("colour1");
    QTest::addColumn<ColourComponents>("colour2");
    QTest::addColumn<bool>("perLine");
    QTest::addColumn<ColourComponents>("background");
    QTest::addColumn<int>("count");

    // The eleven letters take 000000, 1A1A1A, 333333, 4C4C4C, 666666, 808080,
    // 999999, B2B2B2, CCCCCC, E6E6E6 and FFFFFF: on white the last five are
    // below 3:1 (999999 has 2.85:1), on black the first four (666666 has
    // 3.66:1), on 808080 the six in the middle.
    const QString eleven = u"abcdefghijk"_s;
    const ColourComponents grey{128, 128, 128};
    const ColourComponents yellow{255, 255, 0};
    // The middle letter is 808080, at about 3.95:1 on white and about 5.3:1 on black. It can be
    // read on both, so on each page only the letter in the page's own colour counts.
    QTest::newRow("abc on white") << u"abc"_s << Black << White << false << White << 1;
    QTest::newRow("abc on black") << u"abc"_s << Black << White << false << Black << 1;
    QTest::newRow("eleven on white") << eleven << Black << White << false << White << 5;
    QTest::newRow("eleven on black") << eleven << Black << White << false << Black << 4;
    QTest::newRow("eleven on grey") << eleven << Black << White << false << grey << 6;
    QTest::newRow("per line, a line is a unit")
        << u"one\r\ntwo\r\nthree"_s << Black << White << true << White << 1;
    // Yellow on white has about 1.07:1, so all four letters count.
    QTest::newRow("yellow on white") << u"abcd"_s << yellow << yellow << false << White << 4;
    // The lightest letter is 808080, which still passes on white.
    QTest::newRow("all read") << u"abcd"_s << Black << grey << false << White << 0;
    // White on white hides everything, yet of the four units only a and b count: a blank draws
    // nothing and an emoji has its own colours.
    QTest::newRow("blanks and emoji have nothing to read")
        << u"a b\U0001F600"_s << White << White << false << White << 2;
    QTest::newRow("nothing") << QString() << Black << White << false << White << 0;
}

void tst_Preview::hardToRead()
{
    QFETCH(QString, source);
    QFETCH(ColourComponents, colour1);
    QFETCH(ColourComponents, colour2);
    QFETCH(bool, perLine);
    QFETCH(ColourComponents, background);
    QFETCH(int, count);

    setColours(colour1, colour2);
    m_state->PerLine = perLine ? -1 : 0;
    PreviewWindow *preview = openPreview();
    QVERIFY(preview);
    // White is what the preview starts with, black has a button of its own, and any other colour
    // has to come through the chooser, whose answer is laid ready before the click.
    if (background == Black) {
        preview->black()->click();
    } else if (background != White) {
        m_form->dialog().answerColor(toQColor(background));
        preview->chooseColour()->click();
    }
    QCOMPARE(preview->background(), background);
    convert(preview, source);

    QCOMPARE(preview->hardToRead(), count);
    QCOMPARE(preview->hardToReadLabel()->text(), u"背景に対して読みにくい文字: %1"_s.arg(count));
    // Marked is every stretch below 3:1 by WCAG's formula, and nothing else.
    QList<PageView::Mark> hard;
    // Marks are made for each stretch of ink, while the label counts units. The expected list is
    // built in page order, because the comparison with marks() heeds the order.
    for (const QList<PageInk> &unit : preview->units()) {
        for (const PageInk &ink : unit) {
            // A contrast of exactly 3:1 is still readable.
            if (contrastRatio(ink.colour, background) < 3.0)
                hard.append({ink.position, ink.length});
        }
    }
    QCOMPARE(preview->page()->marks(), hard);

    // The same units on another background are counted again at once.
    preview->white()->click();
    QCOMPARE(preview->background(), White);
    int onWhite = 0;
    // Adds 1 for a unit with at least one hard stretch, however many it has, and 0 for a unit
    // without ink, such as a blank.
    for (const QList<PageInk> &unit : preview->units())
        onWhite += std::any_of(unit.begin(), unit.end(), [](const PageInk &ink) {
            return contrastRatio(ink.colour, White) < 3.0;
        });
    // Compared without a wait, since a new background changes no text and needs no new page. The
    // row of eleven letters on grey goes from 6 to 5 here.
    QCOMPARE(preview->hardToRead(), onWhite);
}

void tst_Preview::marksReadOnTheBackground_data()
{
    QTest::addColumn<ColourComponents>("background");
    QTest::addColumn<QColor>("mark");
    QTest::addColumn<QColor>("notMark");

    // Red where red reads; else black or white, whichever reads better: on
    // pure red black has 5.25:1 and white 4:1, on a dark red white has 10:1
    // and black 2:1, and red itself reads on neither.
    QTest::newRow("red on white") << White << QColor(Qt::red) << QColor(Qt::black);
    QTest::newRow("black on red") << ColourComponents{255, 0, 0} << QColor(Qt::black)
                                  << QColor(Qt::white);
    QTest::newRow("white on dark red") << ColourComponents{128, 0, 0} << QColor(Qt::white)
                                       << QColor(Qt::black);
}

// The wave under what is hard to read is drawn in a colour that reads on
// the page: here every unit is in the background's own colour, so the waves
// are all that the page shows.
void tst_Preview::marksReadOnTheBackground()
{
    QFETCH(ColourComponents, background);
    QFETCH(QColor, mark);
    QFETCH(QColor, notMark);

    setColours(background, background);
    PreviewWindow *preview = openPreview();
    QVERIFY(preview);
    if (background != White) {
        m_form->dialog().answerColor(toQColor(background));
        preview->chooseColour()->click();
    }
    QCOMPARE(preview->background(), background);
    convert(preview, u"abcdef"_s);
    QCOMPARE(preview->hardToRead(), 6);

    const QImage page = preview->page()->viewport()->grab().toImage();
    QVERIFY(pixelsNear(page, mark) > 0);
    QCOMPARE(pixelsNear(page, notMark), 0);
}

void tst_Preview::keepsItsSizeAsTheCountChanges_data()
{
    QTest::addColumn<double>("scale"); // of the desktop's font
    QTest::newRow("9 pt") << 1.0;
    QTest::newRow("12 pt") << 12.0 / 9;
    QTest::newRow("16 pt") << 16.0 / 9;
    QTest::newRow("18 pt") << 2.0;
}

// Opened on no page, then a result with 23 units hard to read: the window
// keeps its size, and the count is drawn whole beside the picture buttons.
void tst_Preview::keepsItsSizeAsTheCountChanges()
{
    QFETCH(double, scale);
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * scale);
    QApplication::setFont(font);
    PreviewWindow *preview = openPreview();
    QVERIFY(preview);
    QCOMPARE(preview->hardToReadLabel()->text(), u"背景に対して読みにくい文字: 0"_s);
    const QSize size = preview->size();
    setColours(White, White);
    convert(preview, QString(23, u'a'));
    QCOMPARE(preview->hardToRead(), 23);
    QCOMPARE(preview->hardToReadLabel()->text(), u"背景に対して読みにくい文字: 23"_s);
    QCoreApplication::processEvents();
    QCOMPARE(preview->size(), size);
    StatusLine *line = preview->hardToReadLabel();
    QVERIFY2(line->fontMetrics().horizontalAdvance(line->text()) <= line->contentsRect().width(),
             qPrintable(u"%1 in %2"_s.arg(line->fontMetrics().horizontalAdvance(line->text()))
                            .arg(line->contentsRect().width())));
    QVERIFY(!line->geometry().intersects(preview->saveImageButton()->geometry()));
}

void tst_Preview::backgroundFromTheColourChooser()
{
    PreviewWindow *preview = openPreview();
    QVERIFY(preview);
    FakeCommonDialog &dialog = m_form->dialog();
    // What the swatches' chooser goes on from stays as it was.
    dialog.Color = 0x0000FF;
    dialog.Flags = 0;
    QVERIFY(!preview->chosen()->isEnabled());

    dialog.answerCancel();
    preview->chooseColour()->click();
    QCOMPARE(dialog.kinds(), QList{FakeCommonDialog::Kind::Color});
    QCOMPARE(dialog.shown.at(0).initialColour, QColor(Qt::white)); // the page's colour
    QCOMPARE(preview->background(), White);
    QVERIFY(!preview->chosen()->isEnabled());

    dialog.answerColor(QColor(0x12, 0x34, 0x56));
    preview->chooseColour()->click();
    QCOMPARE(preview->background(), (ColourComponents{0x12, 0x34, 0x56}));
    QVERIFY(preview->chosen()->isEnabled());
    QVERIFY(preview->chosen()->isChecked());
    QCOMPARE(dialog.Color, 0x0000FF);
    QCOMPARE(dialog.Flags, 0);

    // Back and forth between the three.
    preview->black()->click();
    QCOMPARE(preview->background(), Black);
    preview->chosen()->click();
    QCOMPARE(preview->background(), (ColourComponents{0x12, 0x34, 0x56}));

    // The swatch's chooser opens where it would have.
    QTest::mouseClick(m_form->Label6, Qt::LeftButton);
    QCOMPARE(dialog.shown.size(), 3);
    QCOMPARE(dialog.shown.at(2).initialColour, QColor(Qt::red));
}

void tst_Preview::pictureHasEmojiInTheirColours()
{
    // The page lays its emoji out in the stand-in, which draws nothing: the
    // picture draws them from the colour font, as the page on screen does.
    PreviewWindow *preview = openPreview();
    QVERIFY(preview);
    for (int i = 0; i < 7; ++i)
        QTest::keySequence(preview, QKeySequence::ZoomIn);
    const QString man = u"\U0001F468"_s;
    convert(preview, u"a"_s + man + u"b"_s);
    const QString lines = preview->page()->document()->toPlainText();
    const int at = int(lines.indexOf(man));
    QVERIFY(at >= 0);
    const QRect place = placeOf(preview, at, int(man.size()));
    QVERIFY(colourfulPixels(preview->page()->viewport()->grab().toImage(), place) >= 20);
    const QImage picture = preview->pageImage();
    const qreal scale = 2 * preview->devicePixelRatioF();
    const QRect scaled(place.topLeft() * scale, place.size() * scale);
    QVERIFY2(colourfulPixels(picture, scaled) >= 80,
             qPrintable(QString::number(colourfulPixels(picture, scaled))));
}

void tst_Preview::savedPictureReadsBack()
{
    // a in 000000 is hard to read on black and marked in red on screen; the
    // picture has the page without its marks.
    setColours(Black, {0, 255, 0});
    PreviewWindow *preview = openPreview();
    QVERIFY(preview);
    preview->black()->click();
    for (int i = 0; i < 7; ++i)
        QTest::keySequence(preview, QKeySequence::ZoomIn);
    convert(preview, u"abc"_s);
    QCOMPARE(preview->hardToRead(), 1);
    QVERIFY(redPixels(preview->page()->viewport()->grab().toImage()) > 0);

    FakeCommonDialog &dialog = m_form->dialog();
    const QString earlier = m_dir->filePath(u"earlier.htm"_s);
    dialog.FileName = earlier;
    dialog.Filter = u"All Files (*.*)|*.*"_s;
    dialog.FilterIndex = 2;
    const QString path = m_dir->filePath(u"preview.png"_s);
    dialog.answerFile(path);
    QTest::keySequence(preview, QKeySequence(u"Ctrl+S"_s));
    // Encoded and written off the window's thread.
    QTRY_VERIFY(!preview->isExporting());
    QCOMPARE(dialog.kinds(), QList{FakeCommonDialog::Kind::Save});
    // PNG alone, starting on no file: the picture's own question.
    QCOMPARE(dialog.shown.at(0).question(),
             (CommonDialog::FileQuestion{u"PNG files (*.png)|*.png"_s, 1, QString(), u"png"_s,
                                         u"画像として保存"_s}));
    QCOMPARE(m_errors, QStringList());
    // The main window's commands find the component as they left it.
    QCOMPARE(dialog.FileName, earlier);
    QCOMPARE(dialog.Filter, u"All Files (*.*)|*.*"_s);
    QCOMPARE(dialog.FilterIndex, 2);
    QCOMPARE(dialog.DefaultExt, QString());

    QImage saved(path);
    QVERIFY(!saved.isNull());
    QCOMPARE(QFile(path).size() > 0, true);
    // Twice the screen's pixel density, the whole page.
    const qreal scale = 2 * preview->devicePixelRatioF();
    const QWidget *viewport = preview->page()->viewport();
    QCOMPARE(saved.width(), qRound(viewport->width() * scale));
    const QRectF lastLine = preview->page()->document()->documentLayout()->blockBoundingRect(
        preview->page()->document()->lastBlock());
    QVERIFY(saved.height() >= qRound(lastLine.height() * scale));
    QCOMPARE(saved.dotsPerMeterX(), qRound(preview->logicalDpiX() * 2 / 0.0254));
    QCOMPARE(saved.pixelColor(0, 0), QColor(Qt::black));
    QCOMPARE(saved.pixelColor(saved.width() - 1, saved.height() - 1), QColor(Qt::black));
    QCOMPARE(redPixels(saved), 0);
    const QList<QList<PageInk>> &units = preview->units();
    QCOMPARE(units.size(), 3);
    for (const QList<PageInk> &unit : units) {
        const PageInk &ink = unit.front();
        const QRect place = placeOf(preview, ink.position, ink.length);
        const QRect scaled(place.topLeft() * scale, place.size() * scale);
        if (ink.colour != Black)
            QVERIFY2(shows(saved, scaled, toQColor(ink.colour)),
                     qPrintable(formatColourText(ink.colour)));
    }

    // The same picture on the clipboard.
    QTest::keySequence(preview, QKeySequence::Copy);
    QTRY_VERIFY(!preview->isExporting());
    QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    copied.setDevicePixelRatio(1);
    QCOMPARE(copied, saved.convertToFormat(QImage::Format_RGB32));

    // Saving again over the file replaces it, and the dialog starts on it.
    dialog.answerFile(path);
    preview->saveImageButton()->click();
    QTRY_VERIFY(!preview->isExporting());
    QCOMPARE(dialog.shown.at(1).FileName, path);
    QCOMPARE(QImage(path).convertToFormat(QImage::Format_RGB32),
             saved.convertToFormat(QImage::Format_RGB32));
}

void tst_Preview::failedSaveSaysWhy()
{
    PreviewWindow *preview = openPreview();
    QVERIFY(preview);
    convert(preview, u"abc"_s);
    const QString path = m_dir->filePath(u"missing/preview.png"_s);
    m_form->dialog().answerFile(path);
    preview->saveImageButton()->click();
    QTRY_COMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.at(0).contains(QDir::toNativeSeparators(path)), qPrintable(m_errors.at(0)));
    QVERIFY2(m_errors.at(0).contains(u"フォルダーが見つかりません"_s), qPrintable(m_errors.at(0)));
    QVERIFY(!QFile::exists(path));
}

// A copy of an old content that an interrupted save left beside the file
// stays, and the save says where it is, as the main window's save does.
void tst_Preview::saveBesideAKeptCopySaysWhere()
{
    PreviewWindow *preview = openPreview();
    QVERIFY(preview);
    convert(preview, u"abc"_s);
    const QString path = writeFile(m_dir->filePath(u"preview.png"_s), "half a picture"_ba);
    const QString copy =
        writeFile(m_dir->filePath(u".preview.png.quorvane-backup"_s), "an old picture"_ba);
    m_form->dialog().answerFile(path);
    preview->saveImageButton()->click();
    QTRY_COMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.at(0).startsWith(
                 u"ファイル「%1」に保存しました。\n"_s.arg(QDir::toNativeSeparators(path))),
             qPrintable(m_errors.at(0)));
    QVERIFY2(m_errors.at(0).contains(QDir::toNativeSeparators(copy)), qPrintable(m_errors.at(0)));
    QVERIFY(!QImage(path).isNull());
    QCOMPARE(readFile(copy), "an old picture"_ba);
}

void tst_Preview::cancelledSaveWritesNothing()
{
    PreviewWindow *preview = openPreview();
    QVERIFY(preview);
    // With nothing on the page there is no picture and no dialog.
    QTest::keySequence(preview, QKeySequence(u"Ctrl+S"_s));
    // The shortcut has to hold back just as the disabled button does.
    QCOMPARE(m_form->dialog().shown.size(), 0);

    convert(preview, u"abc"_s);
    m_form->dialog().answerCancel();
    preview->saveImageButton()->click();
    QCOMPARE(m_form->dialog().shown.size(), 1);
    QCOMPARE(m_errors, QStringList());
    // The folder is new for this test, so whatever is found in it would come from the cancelled
    // save.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

// The picture's save offers PNG alone and gives a bare name .png, whatever
// the last save of the result offered; that save finds its own again.
void tst_Preview::pictureSaveHasItsOwnType()
{
    PreviewWindow *preview = openPreview();
    QVERIFY(preview);
    m_state->Format.Form = OutputForm::BBCode;
    m_state->Format.EscapeMarks = true;
    convert(preview, u"abc"_s);
    FakeCommonDialog &dialog = m_form->dialog();
    dialog.answerFile(m_dir->filePath(u"post"_s));
    m_form->FileSave->trigger();
    QTRY_VERIFY(QFile::exists(m_dir->filePath(u"post.txt"_s)));
    QCOMPARE(dialog.DefaultExt, u"txt"_s);

    dialog.answerFile(m_dir->filePath(u"noext"_s));
    preview->saveImageButton()->click();
    QCOMPARE(dialog.shown.back().Filter, u"PNG files (*.png)|*.png"_s);
    QTRY_VERIFY(QFile::exists(m_dir->filePath(u"noext.png"_s)));
    QVERIFY(!QFile::exists(m_dir->filePath(u"noext.txt"_s)));
    QTRY_VERIFY(!QImage(m_dir->filePath(u"noext.png"_s)).isNull());
    QCOMPARE(dialog.DefaultExt, u"txt"_s);
    QCOMPARE(m_errors, QStringList());
}

void tst_Preview::tooLongAPageIsNoPicture()
{
    // 2,001 lines are far taller than the tallest picture.
    PreviewWindow *preview = openPreview();
    QVERIFY(preview);
    // With 32,767 pixels for 2,001 lines a line could take about 16 pixels of the picture, or
    // about 8 on a screen with a pixel ratio of 1, less than a readable font needs.
    convert(preview, u"a"_s + u"\r\n"_s.repeated(2000) + u"b"_s);
    QVERIFY(preview->pageImage().isNull());
    // Put there first, so that a refused copy can be seen to leave the clipboard alone.
    QGuiApplication::clipboard()->setText(u"kept"_s);
    preview->copyImageButton()->click();
    preview->saveImageButton()->click();
    // The height is checked before the chooser opens, so the user is not asked for a name in vain.
    QCOMPARE(m_form->dialog().shown.size(), 0);
    const QString refusal = u"プレヴューが長すぎて画像にできません（高さ 32,767 ピクセルまで）。"_s;
    // One refusal for each button, in the same words.
    QCOMPARE(m_errors, QStringList({refusal, refusal}));
    QCOMPARE(QGuiApplication::clipboard()->text(), u"kept"_s);
}

QUORVANE_GUI_TEST_MAIN(tst_Preview)
#include "tst_preview.moc"
