#include "app/startup.h"
#include "dialogs/form2.h"
#include "gradient/appstate.h"
#include "guitest.h"
#include "modaldialog.h"
#include "testform1.h"
#include "ui/clicklabel.h"
#include "ui/pushbutton.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// A point of the box that no button ever covers; only the big label and the
// hidden picture lie over it.
const QPoint Background(180, 70);
const QPoint Start(104, 108);
const QPoint Marker(104, 107);

// Every mouse action goes through the box's window, so it lands on whatever
// control lies at the point, as a user's mouse would.
void dblClickAt(QWidget &window, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseDClick(window.windowHandle(), button, {}, at);
}

void clickAt(QWidget &window, QPoint at)
{
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
}

void press(Form2 &box, QPushButton *button, int times = 1)
{
    for (int i = 0; i < times; ++i)
        clickAt(box, button->geometry().center());
}

// Presses the first hidden button until the OK button's top is `top`; false
// if no number of presses up to a full round trip gets it there.
bool pressUntilTop(Form2 &box, int top)
{
    for (int i = 0; i < 50 && box.command1->y() != top; ++i)
        press(box, box.Command2);
    return box.command1->y() == top;
}

// Plays from the opening to the counting phase as a user would: the first
// double-click, presses up to the jump threshold, the jump, presses to the
// target top and the double-click that reveals the second hidden button.
bool reachCounting(Form2 &box)
{
    dblClickAt(box, Background);
    for (int i = 0; i < 50 && box.command1->y() > 30; ++i)
        press(box, box.Command2);
    dblClickAt(box, Background);
    if (box.command1->pos() != QPoint(40, 108))
        return false;
    if (!pressUntilTop(box, Form2::TargetTop))
        return false;
    dblClickAt(box, Background);
    return box.Command3->isVisible() && box.command1->pos() == Marker;
}

// Counts up by tens with the first hidden button and by ones with
// double-clicks, the way a player reaches a count.
void countUp(Form2 &box, int amount)
{
    press(box, box.Command2, amount / 10);
    for (int i = 0; i < amount % 10; ++i)
        dblClickAt(box, Background);
}

QImage rgb(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

// How many pixels of the image are exactly the colour.
int pixelsOf(const QImage &image, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour;
    }
    return count;
}

// True when the box shows `picture` unscaled from its top-left corner over
// the rectangle `area` of the client area.
bool showsPicture(Form2 &box, const QString &picture, QRect area)
{
    const QImage shown = rgb(box.grab().toImage());
    const QImage expected = rgb(QImage(picture));
    return !expected.isNull() && shown.copy(area) == expected.copy(area);
}

} // namespace

class tst_Form2 : public MainWindowTest
{
    Q_OBJECT

private slots:
    void picturesAtTheScreensPixelRatio_data();
    void picturesAtTheScreensPixelRatio();
    void cleanup();

    void opensAsDesigned_data();
    void opensAsDesigned();
    void windowOpensAsDesigned();
    void closedByOkEnterEscapeOrTheCloseBox_data();
    void closedByOkEnterEscapeOrTheCloseBox();
    void enterPressesTheHiddenButtons();
    void firstDoubleClickShowsFirstHiddenButton();
    void movesAndBounces_data();
    void movesAndBounces();
    void jump_data();
    void jump();
    void secondButtonNeedsJumpAndTargetTop();
    void countingByOneAndTen_data();
    void countingByOneAndTen();
    void checkStep_data();
    void checkStep();
    void counterStopsAt32767_data();
    void counterStopsAt32767();
    void openedModallyByCtrlGAndRebuiltEachTime();

private:
    bool openBox();
    void playModally(const std::function<void(Form2 &)> &play);
    void dblClickMainWindow();

    std::unique_ptr<Form2> m_box;
};

void tst_Form2::cleanup()
{
    m_box.reset();
    closeMainWindow();
}

// The box as the menu command builds it, shown without blocking the test.
bool tst_Form2::openBox()
{
    m_box = std::make_unique<Form2>(*m_state, m_form.get());
    m_box->show();
    return QTest::qWaitForWindowExposed(m_box.get());
}

// Opens the box through its shortcut and plays in it while exec() runs; the
// box is then closed with its OK button unless the play closed it.
void tst_Form2::playModally(const std::function<void(Form2 &)> &play)
{
    QVERIFY(actOnModalDialog<Form2>(
        [&] { QTest::keySequence(m_form->Text1, QKeySequence(Qt::CTRL | Qt::Key_G)); },
        [&](Form2 *box) {
            play(*box);
            if (box->isVisible())
                clickAt(*box, box->command1->geometry().center());
        }));
    // Closing destroyed it.
    QVERIFY(m_form->findChildren<Form2 *>().isEmpty());
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void tst_Form2::dblClickMainWindow()
{
    dblClickAt(*m_form, m_form->clientArea()->mapTo(m_form.get(), QPoint(5, 5)));
}

void tst_Form2::opensAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("visible");

    auto row = [](const char *name, QRect place, const char *caption, bool visible) {
        QTest::newRow(name) << QString::fromLatin1(name) << place << QString::fromUtf8(caption)
                            << visible;
    };
    // The design's places in pixels of the client area.
    row("command1", QRect(104, 108, 50, 22), "OK", true);
    row("Command2", QRect(224, 16, 25, 113), "秘密のボタン", false);
    row("Command3", QRect(8, 16, 25, 113), "秘密のボタン２", false);
    row("Label1", QRect(0, 0, 257, 153), "123", false);
    row("Label2", QRect(133, 35, 36, 15), "2.05", true);
    row("Image1", QRect(0, 0, 257, 150), "", false);
}

void tst_Form2::opensAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    QFETCH(bool, visible);

    QVERIFY(openBox());
    const auto *control = m_box->findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), place);
    QCOMPARE(control->property("text").toString(), caption);
    QCOMPARE(control->isVisible(), visible);
    // A screen reader has a name for it, its text included.
    const QString spoken = QAccessible::queryAccessibleInterface(const_cast<QWidget *>(control))
                               ->text(QAccessible::Name);
    QVERIFY(!spoken.isEmpty());
    QVERIFY2(spoken.contains(caption), qPrintable(spoken));
    if (const auto *button = qobject_cast<const QPushButton *>(control)) {
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
    }
}

void tst_Form2::windowOpensAsDesigned()
{
    m_state->SecretCount = 12;
    m_state->SecretDirection = -1;
    QVERIFY(openBox());
    Form2 &box = *m_box;

    QCOMPARE(box.windowTitle(), QStringLiteral("Quorvaneについて"));
    QVERIFY(!box.windowIcon().isNull());
    QCOMPARE(box.size(), QSize(Form2::ClientWidth, Form2::ClientHeight));
    QCOMPARE(box.minimumSize(), box.size());
    QCOMPARE(box.maximumSize(), box.size());
    QCOMPARE(box.windowType(), Qt::Dialog);
    QVERIFY(box.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(box.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(box.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(box.windowFlags() & Qt::WindowContextHelpButtonHint));
    // A dialog that belongs to the main window gets no task bar entry.
    QCOMPARE(box.parentWidget(), m_form.get());
    // The title picture covers the whole background, so only the palette has it.
    QCOMPARE(box.palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0xC0));
    // The OK button shows whole at its start and at the lowest top of the moves.
    QVERIFY(box.rect().contains(QRect(104, 123, 50, 22)));

    QCOMPARE(box.focusWidget(), box.command1);
    QCOMPARE(box.command1->nextInFocusChain(), box.Command2);
    QCOMPARE(box.Command2->nextInFocusChain(), box.Command3);

    // The big label: blue lettering on light blue, once it is shown.
    QCOMPARE(box.Label1->alignment(), Qt::AlignCenter);
    QCOMPARE(box.Label1->font().family(), QStringLiteral("Comic Sans MS"));
    QCOMPARE(box.Label1->font().pointSize(), 36);
    QVERIFY(box.Label1->font().bold());
    QCOMPARE(box.Label1->palette().color(QPalette::WindowText), QColor(0x00, 0x00, 0xFF));
    QCOMPARE(box.Label1->palette().color(QPalette::Window), QColor(0x80, 0xFF, 0xFF));
    QVERIFY(box.Label1->autoFillBackground());
    box.Label1->show();
    const QImage counter = rgb(box.grab().toImage());
    box.Label1->hide();
    QCOMPARE(counter.pixelColor(5, 5), QColor(0x80, 0xFF, 0xFF));
    QVERIFY(pixelsOf(counter, QColor(0x00, 0x00, 0xFF)) > 0);

    QCOMPARE(box.Label2->alignment(), Qt::AlignCenter);
    QCOMPARE(box.Label2->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
    QCOMPARE(box.Label2->font().pointSize(), 9);
    QVERIFY(box.Label2->font().italic());
    QCOMPARE(box.Label2->palette().color(QPalette::WindowText), QColor(0xFF, 0xFF, 0xC0));
    QVERIFY(!box.Label2->autoFillBackground());

    QCOMPARE(box.Image1->pixmap().size(), QSize(257, 150));

    // The title picture, unscaled from the top-left corner, wherever no
    // control lies over it.
    const QString about = QStringLiteral(":/assets/about.bmp");
    QCOMPARE(QImage(about).size(), QSize(257, 148));
    QVERIFY(showsPicture(box, about, QRect(0, 0, 253, 35)));
    QVERIFY(showsPicture(box, about, QRect(0, 35, 104, 112)));
    QVERIFY(showsPicture(box, about, QRect(170, 35, 83, 112)));
    // The version label draws light lettering over it.
    QVERIFY(!showsPicture(box, about, box.Label2->geometry()));

    // Opening changes nothing of the game's state.
    QCOMPARE(m_state->SecretCount, qint16(12));
    QCOMPARE(m_state->SecretDirection, qint16(-1));
}

void tst_Form2::closedByOkEnterEscapeOrTheCloseBox_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("OK clicked") << "click";
    QTest::newRow("Enter on OK") << "return";
    QTest::newRow("keypad Enter on OK") << "enter";
    // Escape is the desktop's key for a close box.
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close box") << "close";
}

void tst_Form2::closedByOkEnterEscapeOrTheCloseBox()
{
    QFETCH(QString, how);
    m_state->SecretCount = 5;
    QVERIFY(openBox());
    Form2 &box = *m_box;
    box.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QTRY_COMPARE(QApplication::focusWidget(), box.command1);
    QWidget *focus = QApplication::focusWidget();

    if (how == QLatin1String("click"))
        clickAt(box, box.command1->geometry().center());
    else if (how == QLatin1String("return"))
        QTest::keyClick(focus, Qt::Key_Return);
    else if (how == QLatin1String("enter"))
        QTest::keyClick(focus, Qt::Key_Enter, Qt::KeypadModifier);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(focus, Qt::Key_Escape);
    else
        QVERIFY(box.close());
    QVERIFY(box.isHidden());
    QCOMPARE(m_state->SecretCount, qint16(5));
}

// Enter presses whichever button has the focus, the hidden ones once shown.
void tst_Form2::enterPressesTheHiddenButtons()
{
    QVERIFY(openBox());
    Form2 &box = *m_box;
    box.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    dblClickAt(box, Background);
    auto enterOn = [](QWidget *button) {
        button->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), button);
        QTest::keyClick(button, Qt::Key_Return);
    };

    enterOn(box.Command2);
    QCOMPARE(box.command1->pos(), QPoint(104, 103));
    QVERIFY(box.isVisible());

    QVERIFY(reachCounting(box));
    enterOn(box.Command3);
    QVERIFY(box.Label1->isVisible());
    QCOMPARE(box.Label1->text(), QString::number(m_state->SecretCount));
    QVERIFY(box.isVisible());
}

void tst_Form2::firstDoubleClickShowsFirstHiddenButton()
{
    QVERIFY(openBox());
    Form2 &box = *m_box;

    // Neither a right double-click nor one on the version label is the
    // window's double-click.
    dblClickAt(box, Background, Qt::RightButton);
    dblClickAt(box, box.Label2->geometry().center());
    QVERIFY(box.Command2->isHidden());

    dblClickAt(box, Background);
    QVERIFY(box.Command2->isVisible());
    QVERIFY(box.Command3->isHidden());
    QVERIFY(box.Label2->isVisible());
    QCOMPARE(box.command1->pos(), Start);
    QCOMPARE(m_state->SecretCount, qint16(0));

    // Another one changes nothing more.
    dblClickAt(box, Background);
    QCOMPARE(box.command1->pos(), Start);
    QVERIFY(box.Command3->isHidden());
}

void tst_Form2::movesAndBounces_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("presses");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("directionAfter");

    QTest::newRow("one press up") << 0 << 1 << 103 << 0;
    QTest::newRow("16 presses to 28") << 0 << 16 << 28 << 0;
    QTest::newRow("21 presses to 3 turn down") << 0 << 21 << 3 << -1;
    QTest::newRow("22nd press gives 8") << 0 << 22 << 8 << -1;
    QTest::newRow("down to 123 turns up") << 0 << 45 << 123 << 0;
    QTest::newRow("then up again") << 0 << 46 << 118 << 0;
    QTest::newRow("many round trips") << 0 << 100 << 88 << 0;
    QTest::newRow("direction down moves down") << -1 << 1 << 113 << -1;
    QTest::newRow("down from the start to 123") << -1 << 3 << 123 << 0;
}

void tst_Form2::movesAndBounces()
{
    QFETCH(int, direction);
    QFETCH(int, presses);
    QFETCH(int, top);
    QFETCH(int, directionAfter);

    m_state->SecretDirection = static_cast<qint16>(direction);
    QVERIFY(openBox());
    Form2 &box = *m_box;
    dblClickAt(box, Background);

    for (int i = 0; i < presses; ++i) {
        press(box, box.Command2);
        // The marker top is never reached by moves, and the left never moves.
        QVERIFY(box.command1->y() != Marker.y());
        QCOMPARE(box.command1->x(), 104);
    }
    QCOMPARE(box.command1->y(), top);
    QCOMPARE(m_state->SecretDirection, qint16(directionAfter));
    QVERIFY(box.Command3->isHidden());
    QCOMPARE(m_state->SecretCount, qint16(0));
}

void tst_Form2::jump_data()
{
    QTest::addColumn<int>("presses");
    QTest::addColumn<QPoint>("after");

    QTest::newRow("33 is above the threshold") << 15 << QPoint(104, 33);
    QTest::newRow("28 jumps") << 16 << QPoint(40, 108);
    QTest::newRow("3 jumps") << 21 << QPoint(40, 108);
    QTest::newRow("8 on the way down jumps") << 22 << QPoint(40, 108);
}

void tst_Form2::jump()
{
    QFETCH(int, presses);
    QFETCH(QPoint, after);

    QVERIFY(openBox());
    Form2 &box = *m_box;
    dblClickAt(box, Background);
    press(box, box.Command2, presses);
    const qint16 direction = m_state->SecretDirection;

    dblClickAt(box, Background);
    QCOMPARE(box.command1->pos(), after);
    QVERIFY(box.Command3->isHidden());
    QCOMPARE(m_state->SecretDirection, direction);

    // After the jump the moves go on from there, at the new left.
    if (after.x() == 40) {
        press(box, box.Command2);
        QCOMPARE(box.command1->pos(), QPoint(40, direction == 0 ? 103 : 113));
    }
}

void tst_Form2::secondButtonNeedsJumpAndTargetTop()
{
    // The target top is one that the moves give from the jump position, and
    // lies below the jump threshold; the target count has two digits.
    QCOMPARE((108 - Form2::TargetTop) % 5, 0);
    QVERIFY(Form2::TargetTop > 30 && Form2::TargetTop <= 123);
    QVERIFY(Form2::TargetTop != 108);
    QVERIFY(Form2::TargetCount >= 10 && Form2::TargetCount <= 99);

    QVERIFY(openBox());
    Form2 &box = *m_box;
    dblClickAt(box, Background);

    // At the target top without a jump the left is still 104.
    QVERIFY(pressUntilTop(box, Form2::TargetTop));
    dblClickAt(box, Background);
    QCOMPARE(box.command1->pos(), QPoint(104, Form2::TargetTop));
    QVERIFY(box.Command3->isHidden());

    QVERIFY(pressUntilTop(box, 28));
    dblClickAt(box, Background);
    QCOMPARE(box.command1->pos(), QPoint(40, 108));
    // One step short of the target top, then on it.
    QVERIFY(pressUntilTop(box, Form2::TargetTop + 5));
    dblClickAt(box, Background);
    QVERIFY(box.Command3->isHidden());
    QVERIFY(pressUntilTop(box, Form2::TargetTop));
    dblClickAt(box, Background);
    QVERIFY(box.Command3->isVisible());
    QVERIFY(box.Command2->isVisible());
    QCOMPARE(box.command1->pos(), Marker);
    QCOMPARE(m_state->SecretCount, qint16(0));

    // Counting now: the OK button stays at the marker.
    const qint16 direction = m_state->SecretDirection;
    press(box, box.Command2);
    dblClickAt(box, Background);
    QCOMPARE(box.command1->pos(), Marker);
    QCOMPARE(m_state->SecretDirection, direction);
    QCOMPARE(m_state->SecretCount, qint16(11));
}

void tst_Form2::countingByOneAndTen_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("caption");

    QTest::newRow("from 0") << 0 << QStringLiteral("23");
    QTest::newRow("from a negative count") << -40 << QStringLiteral("-17");
}

void tst_Form2::countingByOneAndTen()
{
    QFETCH(int, start);
    QFETCH(QString, caption);

    m_state->SecretCount = static_cast<qint16>(start);
    QVERIFY(openBox());
    Form2 &box = *m_box;
    QVERIFY(reachCounting(box));
    QCOMPARE(m_state->SecretCount, qint16(start));

    press(box, box.Command2, 2);
    for (int i = 0; i < 3; ++i)
        dblClickAt(box, Background);
    QCOMPARE(m_state->SecretCount, qint16(start + 23));
    QCOMPARE(box.command1->pos(), Marker);

    press(box, box.Command3);
    QVERIFY(box.Label1->isVisible());
    QCOMPARE(box.Label1->text(), caption);
    QVERIFY(box.Label2->isHidden());
    // The buttons stay above the big label.
    for (QPushButton *b : {box.command1, box.Command2, box.Command3})
        QCOMPARE(box.childAt(b->geometry().center()), b);

    // While it is shown the button does not count, and its caption is
    // written again.
    press(box, box.Command2);
    QCOMPARE(m_state->SecretCount, qint16(start + 23));
    press(box, box.Command3);
    QVERIFY(box.Label1->isVisible());
    QCOMPARE(box.Label1->text(), caption);

    // A click on the label with another count hides it, and counting goes on.
    clickAt(box, Background);
    QVERIFY(box.Label1->isHidden());
    QVERIFY(box.Label2->isVisible());
    QVERIFY(box.Image1->isHidden());
    QCOMPARE(m_state->SecretCount, qint16(start + 23));
    dblClickAt(box, Background);
    QCOMPARE(m_state->SecretCount, qint16(start + 24));

    // A double-click on the shown label is the label's: its first click hides
    // the label, and the second does not count on the window behind.
    press(box, box.Command3);
    dblClickAt(box, Background);
    QVERIFY(box.Label1->isHidden());
    QVERIFY(box.Label2->isVisible());
    QCOMPARE(m_state->SecretCount, qint16(start + 24));
    dblClickAt(box, Background);
    QCOMPARE(m_state->SecretCount, qint16(start + 25));
}

void tst_Form2::checkStep_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("reveals");

    QTest::newRow("one short") << Form2::TargetCount - 1 << false;
    QTest::newRow("the target count") << int(Form2::TargetCount) << true;
    QTest::newRow("one over") << Form2::TargetCount + 1 << false;
}

void tst_Form2::checkStep()
{
    QFETCH(int, count);
    QFETCH(bool, reveals);

    QVERIFY(openBox());
    Form2 &box = *m_box;
    QVERIFY(reachCounting(box));
    countUp(box, count);
    QCOMPARE(m_state->SecretCount, qint16(count));

    press(box, box.Command3);
    QCOMPARE(box.Label1->text(), QString::number(count));
    clickAt(box, Background);
    QVERIFY(box.Label1->isHidden());
    QCOMPARE(box.Image1->isVisible(), reveals);
    QCOMPARE(box.Label2->isVisible(), !reveals);
    QCOMPARE(box.Command2->isVisible(), !reveals);
    QCOMPARE(box.Command3->isVisible(), !reveals);
    QCOMPARE(box.command1->pos(), Marker);
    QCOMPARE(m_state->SecretCount, qint16(count));
    if (!reveals)
        return;

    QVERIFY(showsPicture(box, QStringLiteral(":/assets/theend.bmp"), QRect(0, 0, 253, 107)));
    // The picture takes the double-clicks, and only the OK button is left.
    dblClickAt(box, Background);
    dblClickAt(box, QPoint(20, 60));
    QCOMPARE(m_state->SecretCount, qint16(count));
    QCOMPARE(box.childAt(box.command1->geometry().center()), box.command1);
    clickAt(box, box.command1->geometry().center());
    QVERIFY(box.isHidden());
}

void tst_Form2::counterStopsAt32767_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("byTen");
    QTest::addColumn<int>("after");

    QTest::newRow("ten up to the limit") << 32757 << true << 32767;
    QTest::newRow("ten past the limit") << 32760 << true << 32767;
    QTest::newRow("ten at the limit") << 32767 << true << 32767;
    QTest::newRow("one up to the limit") << 32766 << false << 32767;
    QTest::newRow("one at the limit") << 32767 << false << 32767;
    QTest::newRow("ten below the limit") << 32756 << true << 32766;
}

void tst_Form2::counterStopsAt32767()
{
    QFETCH(int, start);
    QFETCH(bool, byTen);
    QFETCH(int, after);

    m_state->SecretCount = static_cast<qint16>(start);
    QVERIFY(openBox());
    Form2 &box = *m_box;
    QVERIFY(reachCounting(box));
    if (byTen)
        press(box, box.Command2);
    else
        dblClickAt(box, Background);
    QCOMPARE(m_state->SecretCount, qint16(after));
    press(box, box.Command3);
    QCOMPARE(box.Label1->text(), QString::number(after));
}

void tst_Form2::openedModallyByCtrlGAndRebuiltEachTime()
{
    const QPoint mainBackground = m_form->clientArea()->mapTo(m_form.get(), QPoint(5, 5));

    // First opening: reach the counting phase and count 12.
    playModally([&](Form2 &box) {
        QCOMPARE(QApplication::activeModalWidget(), &box);
        QVERIFY(box.isModal());
        QVERIFY(reachCounting(box));
        countUp(box, 12);
        // The main window takes no input meanwhile.
        dblClickAt(*m_form, mainBackground);
    });
    QCOMPARE(m_state->SecretCount, qint16(12));

    // Second opening: back at the design, counter kept; leave the direction
    // down and close through the close box.
    playModally([&](Form2 &box) {
        QCOMPARE(box.command1->pos(), Start);
        QVERIFY(box.Command2->isHidden());
        QVERIFY(box.Command3->isHidden());
        QVERIFY(box.Label1->isHidden());
        QVERIFY(box.Label2->isVisible());
        QVERIFY(box.Image1->isHidden());
        dblClickAt(box, Background);
        press(box, box.Command2, 21);
        QCOMPARE(m_state->SecretDirection, qint16(-1));
        box.close();
    });
    QCOMPARE(m_state->SecretCount, qint16(12));
    QCOMPARE(m_state->SecretDirection, qint16(-1));

    // Third opening: the first press moves down, and counting continues
    // from the value left behind.
    playModally([&](Form2 &box) {
        QCOMPARE(box.command1->pos(), Start);
        dblClickAt(box, Background);
        press(box, box.Command2);
        QCOMPARE(box.command1->pos(), QPoint(104, 113));
        QVERIFY(reachCounting(box));
        dblClickAt(box, Background);
        press(box, box.Command3);
        QCOMPARE(box.Label1->text(), QStringLiteral("13"));
    });
    QCOMPARE(m_state->SecretCount, qint16(13));

    // A double-click on the main window between openings starts it at 0.
    dblClickMainWindow();
    QCOMPARE(m_state->SecretCount, qint16(0));
    playModally([&](Form2 &box) {
        QVERIFY(reachCounting(box));
        press(box, box.Command3);
        QCOMPARE(box.Label1->text(), QStringLiteral("0"));
    });
}

void tst_Form2::picturesAtTheScreensPixelRatio_data()
{
    QTest::addColumn<qreal>("ratio"); // device pixels to the pixel
    QTest::addColumn<QString>("file");
    QTest::newRow("1") << qreal(1) << QStringLiteral(":/assets/%1.bmp");
    QTest::newRow("1.5") << qreal(1.5) << QStringLiteral(":/assets/%1@1.5x.png");
    QTest::newRow("2") << qreal(2) << QStringLiteral(":/assets/%1@2x.png");
    QTest::newRow("3") << qreal(3) << QStringLiteral(":/assets/%1@3x.png");
}

// The title picture and the hidden one, drawn in the device pixels of a
// screen of any ratio: each pixel the picture's own, none scaled up from the
// design's 257 pixels.
void tst_Form2::picturesAtTheScreensPixelRatio()
{
    QFETCH(qreal, ratio);
    QFETCH(QString, file);

    QVERIFY(openBox());
    auto drawn = [&] {
        QImage image((QSizeF(m_box->size()) * ratio).toSize(), QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        m_box->render(&image);
        image.setDevicePixelRatio(1); // compared pixel for pixel
        return image;
    };
    // Above the version label and the OK button, as far as the box shows
    // it: the picture alone.
    const QRect free(QPoint(0, 0), (QSizeF(Form2::ClientWidth, 30) * ratio).toSize());
    // As the file holds it: Qt reads a ratio from an "@2x" in a name.
    auto picture = [&](const char16_t *name) {
        QImage image = QImage(file.arg(name)).convertToFormat(QImage::Format_RGB32);
        image.setDevicePixelRatio(1);
        return image;
    };
    const QImage about = picture(u"about");
    QCOMPARE(about.size(), (QSizeF(257, 148) * ratio).toSize());
    QCOMPARE(drawn().copy(free), about.copy(free));

    m_box->Image1->show();
    const QImage theEnd = picture(u"theend");
    QCOMPARE(theEnd.size(), (QSizeF(257, 150) * ratio).toSize());
    QCOMPARE(drawn().copy(free), theEnd.copy(free));
}

QUORVANE_GUI_TEST_MAIN(tst_Form2)
#include "tst_form2.moc"
