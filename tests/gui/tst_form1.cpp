#include "app/refusal.h"
#include "app/startup.h"
#include "colour/colourfield.h"
#include "files/textlimits.h"
#include "gradient/appstate.h"
#include "gradient/fontmarkup.h"
#include "gradient/gradient.h"
#include "guitest.h"
#include "testform1.h"
#include "ui/boxtext.h"
#include "ui/clicklabel.h"
#include "ui/helpviewer.h"
#include "ui/pushbutton.h"

#include <QAccessible>
#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

#include <memory>

using namespace Qt::StringLiterals;

class tst_Form1 : public MainWindowTest
{
    Q_OBJECT

private slots:

    void startsAsDesigned_data();
    void startsAsDesigned();
    void windowStartsAsDesigned();
    void menus_data();
    void menus();
    void layout_data();
    void layout();
    void narrowWindowMovesNothing();
    void enabledShortcutsRunFromAnyControl_data();
    void enabledShortcutsRunFromAnyControl();
    void disabledShortcutsAreTheBoxesOwnKeys();
    void enterPressesOnlyTheExecuteButton_data();
    void enterPressesOnlyTheExecuteButton();
    void heldEnterPressesOnce();
    void tabOrder();
    void doubleClickClearsCounterOnBackgroundOnly_data();
    void doubleClickClearsCounterOnBackgroundOnly();
    void executeShowsMarkupInBlackAndOverflowInRed();
    void quitAndCloseEndTheProgram();
    void boxTextJoinsLinesWithCrLf_data();
    void boxTextJoinsLinesWithCrLf();
    void undoAcrossAReplace();
    void refusalFromCountsIsTheGenerators_data();
    void refusalFromCountsIsTheGenerators();
    void shiftEnterLinesAreLeftToTheGenerator();
    void resultBeyondTheBoxIsRefused_data();
    void resultBeyondTheBoxIsRefused();
    void executeIsOneUndoStep();
    void executeKeepsOnlyTheLastReplaceForUndo();
    void helpViewerShowsFileOrSaysItIsMissing();
    void installedProgramFindsItsHelpFile();
    void everyControlHasAnAccessibleName();
    void qtDialogsSpeakJapanese();

private:
    void setClientSize(int width, int height);
};

void tst_Form1::setClientSize(int width, int height)
{
    const int menuHeight = m_form->height() - m_form->clientArea()->height();
    m_form->resize(width, height + menuHeight);
    QTRY_COMPARE(m_form->clientArea()->size(), QSize(width, height));
}

void tst_Form1::startsAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QPoint>("at");   // a point of the control that its caption leaves free
    QTest::addColumn<QColor>("face"); // drawn there; invalid: not the design's to say

    auto row = [](const char *name, QRect place, const char *caption, QPoint at = {},
                  QColor face = {}) {
        QTest::newRow(name) << QString::fromLatin1(name) << place << QString::fromUtf8(caption)
                            << at << face;
    };
    const QColor window(255, 255, 192); // the captions have no background of their own
    // Design places in twips / 15. The boxes, the button and the result's
    // caption stand where the first layout puts them for the design's client
    // area of 490 x 400. Label3 and Label4 reach under the fields beside them.
    row("Label1", QRect(14, 21, 89, 17), "■ 元文字列", QPoint(86, 14), window);
    row("Text1", QRect(14, 39, 462, 140), "");
    row("Text2", QRect(14, 205, 462, 153), "");
    row("Label2", QRect(14, 190, 89, 17), "■ 変換文字列", QPoint(86, 14), window);
    row("Command1", QRect(202, 367, 86, 22), "実行");
    row("Text3", QRect(184, 8, 73, 18), "000000", QPoint(70, 15), Qt::white);
    row("Label3", QRect(144, 10, 43, 17), "色１", QPoint(2, 14), window);
    row("Text4", QRect(347, 8, 73, 18), "FFFFFF");
    row("Label4", QRect(315, 10, 33, 17), "色２", QPoint(2, 14), window);
    row("Label5", QRect(266, 7, 25, 17), "", QPoint(12, 8), Qt::black);
    row("Label6", QRect(427, 8, 25, 17), "", QPoint(12, 8), Qt::white);
}

void tst_Form1::startsAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    QFETCH(QPoint, at);
    QFETCH(QColor, face);

    auto *control = m_form->findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), place);
    const char *text = qobject_cast<QPlainTextEdit *>(control) ? "plainText" : "text";
    QCOMPARE(control->property(text).toString(), caption);
    // What the window shows there, not only what the control was told.
    if (face.isValid()) {
        QWidget *client = m_form->clientArea();
        QCOMPARE(client->grab().toImage().pixelColor(control->mapTo(client, at)), face);
    }
}

void tst_Form1::windowStartsAsDesigned()
{
    Form1 &f = *m_form;
    QCOMPARE(f.windowTitle(), QStringLiteral("Quorvane"));
    QVERIFY(!f.windowIcon().isNull());
    QCOMPARE(f.clientArea()->size(), QSize(490, 400));
    QCOMPARE(f.clientArea()->palette().color(QPalette::Window), QColor(255, 255, 192));
    const QImage client = f.clientArea()->grab().toImage();
    QCOMPARE(client.pixelColor(5, 5), QColor(255, 255, 192));
    // The swatches' thin border: black beside the white of colour 2.
    QCOMPARE(client.pixelColor(f.Label6->geometry().left(), f.Label6->geometry().center().y()),
             QColor(Qt::black));

    QCOMPARE(QApplication::focusWidget(), f.Text1);
    QVERIFY(f.Text1->lineWrapMode() == QPlainTextEdit::NoWrap);
    QVERIFY(f.Text2->lineWrapMode() == QPlainTextEdit::NoWrap);
    // Every size of the icon, so a task switcher or a dock never scales a small one up.
    const QList<QSize> iconSizes = f.windowIcon().availableSizes();
    for (int side : {32, 48, 64, 128, 256})
        QVERIFY2(iconSizes.contains(QSize(side, side)), qPrintable(QString::number(side)));

    // The defaults: black to white, per character, no fold-back, automatic.
    const AppState &s = *m_state;
    QCOMPARE(QList<int>({s.Color1Red, s.Color1Green, s.Color1Blue, s.Color2Red, s.Color2Green,
                         s.Color2Blue, s.FoldBack, s.StepCount, s.PerLine, s.SecretDirection,
                         s.SecretCount}),
             QList<int>({0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0}));
}

void tst_Form1::menus_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<bool>("enabled");

    auto row = [](const char *name, const char *caption, const char *keys, bool enabled) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(caption)
                            << QKeySequence(QString::fromLatin1(keys)) << enabled;
    };
    row("FileRead", "読み込み(&R)", "Ctrl+R", true);
    row("FileSave", "名前をつけて保存(&S)", "Ctrl+S", true);
    // Ctrl+V pastes in every box and field; the preview answers Ctrl+Shift+V.
    row("preview", "プレヴュー(&P)", "Ctrl+Shift+V", true);
    row("MenuQuit", "終了(&Q)", "Ctrl+Q", true);
    row("EditPaste", "貼り付け(&P)", "Ctrl+P", true);
    row("EditAll", "全てを選択(&A)", "Ctrl+A", true);
    row("EditCopy", "コピー(&C)", "Ctrl+C", true);
    row("SetMode", "変換モード(&M)", "Ctrl+M", true);
    row("SetSave", "保存形式(&T)", "Ctrl+T", true);
    row("HelpUsage", "使い方(&U)", "Ctrl+U", true);
    row("HelpAbout", "このソフトについて(&G)", "Ctrl+G", true);
}

void tst_Form1::menus()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QKeySequence, shortcut);
    QFETCH(bool, enabled);

    const auto *action = m_form->findChild<QAction *>(name);
    QVERIFY(action);
    QCOMPARE(action->text(), caption);
    QCOMPARE(action->shortcut(), shortcut);
    QCOMPARE(action->isEnabled(), enabled);

    QStringList menuTitles;
    for (QAction *menu : m_form->menuBar()->actions())
        menuTitles << menu->text();
    QCOMPARE(menuTitles, QStringList({QStringLiteral("ファイル(&F)"), QStringLiteral("編集(&E)"),
                                      QStringLiteral("設定(&S)"), QStringLiteral("ヘルプ(&H)")}));
    // Four items, 文字コードを指定して開き直す after 読み込み, two separator lines.
    QCOMPARE(m_form->FileMenu->actions().size(), 7);
    QCOMPARE(m_form->FileMenu->actions().at(1), m_form->FileReopen->menuAction());
    QVERIFY(m_form->FileMenu->actions().at(3)->isSeparator());
    QVERIFY(m_form->FileMenu->actions().at(5)->isSeparator());
}

void tst_Form1::layout_data()
{
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QRect>("button");
    QTest::addColumn<QRect>("source");
    QTest::addColumn<QRect>("result");
    QTest::addColumn<QPoint>("resultCaption");

    QTest::newRow("design size") << QSize(490, 400) << QRect(202, 367, 86, 22)
                                 << QRect(14, 39, 462, 140) << QRect(14, 205, 462, 153)
                                 << QPoint(14, 190);
    // 491 / 2 - 43 = 202.5, which goes to the even neighbour.
    QTest::newRow("odd width") << QSize(491, 400) << QRect(202, 367, 86, 22)
                               << QRect(14, 39, 463, 140) << QRect(14, 205, 463, 153)
                               << QPoint(14, 190);
    QTest::newRow("width 101 lays out")
        << QSize(101, 300) << QRect(8, 267, 86, 22) << QRect(14, 39, 73, 90)
        << QRect(14, 155, 73, 103) << QPoint(14, 140);
    QTest::newRow("wide and tall")
        << QSize(800, 600) << QRect(357, 567, 86, 22) << QRect(14, 39, 772, 240)
        << QRect(14, 305, 772, 253) << QPoint(14, 290);
    // Below 120 the source box's height would be negative, below 94 the result's.
    QTest::newRow("low window holds heights at 0")
        << QSize(300, 80) << QRect(107, 47, 86, 22) << QRect(14, 39, 272, 0)
        << QRect(14, 45, 272, 0) << QPoint(14, 30);
}

void tst_Form1::layout()
{
    QFETCH(QSize, client);
    QFETCH(QRect, button);
    QFETCH(QRect, source);
    QFETCH(QRect, result);
    QFETCH(QPoint, resultCaption);

    setClientSize(client.width(), client.height());
    QCOMPARE(m_form->Command1->geometry(), button);
    QCOMPARE(m_form->Text1->geometry(), source);
    QCOMPARE(m_form->Text2->geometry(), result);
    QCOMPARE(m_form->Label2->pos(), resultCaption);
    // The colour row never moves.
    QCOMPARE(m_form->Text3->pos(), QPoint(184, 8));
    QCOMPARE(m_form->Label6->pos(), QPoint(427, 8));
}

void tst_Form1::narrowWindowMovesNothing()
{
    setClientSize(300, 300);
    const QRect button = m_form->Command1->geometry();
    const QRect source = m_form->Text1->geometry();
    const QRect result = m_form->Text2->geometry();
    setClientSize(100, 200);
    QCOMPARE(m_form->Command1->geometry(), button);
    QCOMPARE(m_form->Text1->geometry(), source);
    QCOMPARE(m_form->Text2->geometry(), result);
    setClientSize(101, 200);
    QCOMPARE(m_form->Command1->geometry(), QRect(8, 167, 86, 22));
}

void tst_Form1::enabledShortcutsRunFromAnyControl_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QKeySequence>("keys");

    // F1 is the desktop's help key beside the design's Ctrl+U.
    const char *actions[][2] = {
        {"FileRead", "Ctrl+R"},  {"FileSave", "Ctrl+S"}, {"preview", "Ctrl+Shift+V"},
        {"SetMode", "Ctrl+M"},   {"HelpUsage", "Ctrl+U"}, {"HelpUsage", "F1"},
        {"HelpAbout", "Ctrl+G"}, {"MenuQuit", "Ctrl+Q"}, {"SetSave", "Ctrl+T"},
        {"EditPaste", "Ctrl+P"}};
    for (const auto &a : actions) {
        for (const char *focus : {"Text1", "Text2", "Command1", "Text3", "Text4"}) {
            QTest::addRow("%s (%s) from %s", a[0], a[1], focus)
                << QString::fromLatin1(a[0]) << QString::fromLatin1(focus)
                << QKeySequence(QString::fromLatin1(a[1]));
        }
    }
}

void tst_Form1::enabledShortcutsRunFromAnyControl()
{
    QFETCH(QString, action);
    QFETCH(QString, focus);
    QFETCH(QKeySequence, keys);

    // Spied only: the commands behind some of them open modal windows.
    auto *item = m_form->findChild<QAction *>(action);
    QVERIFY(item);
    disconnect(item, &QAction::triggered, nullptr, nullptr);
    QSignalSpy triggered(item, &QAction::triggered);

    auto *target = m_form->findChild<QWidget *>(focus);
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);
    QTest::keySequence(target, keys);
    QCOMPARE(triggered.size(), 1);
}

// Ctrl+V of the greyed プレヴュー is the box's paste; Ctrl+A and Ctrl+C, the
// keys of 全てを選択 and コピー, are the box's own keys too, which do what
// the items do.
void tst_Form1::disabledShortcutsAreTheBoxesOwnKeys()
{
    QList<QSignalSpy *> spies;
    for (QAction *a : {m_form->preview, m_form->EditAll, m_form->EditCopy})
        spies << new QSignalSpy(a, &QAction::triggered);

    setBoxText(m_form->Text1, QStringLiteral("abc"));
    m_form->Text1->setFocus();
    QTest::keySequence(m_form->Text1, QKeySequence(QStringLiteral("Ctrl+A")));
    QCOMPARE(m_form->Text1->textCursor().selectedText(), QStringLiteral("abc"));
    QTest::keySequence(m_form->Text1, QKeySequence(QStringLiteral("Ctrl+C")));
    m_form->Text2->setFocus();
    QTest::keySequence(m_form->Text2, QKeySequence(QStringLiteral("Ctrl+V")));
    QCOMPARE(m_form->Text2->toPlainText(), QStringLiteral("abc"));

    for (QSignalSpy *spy : spies)
        QCOMPARE(spy->size(), 0);
    qDeleteAll(spies);
    QCOMPARE(m_form->dialog().shown.size(), 0);
    QCOMPARE(m_form->endCount, 0);
}

void tst_Form1::enterPressesOnlyTheExecuteButton_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<bool>("converts");

    for (bool keypad : {false, true}) {
        const char *key = keypad ? "keypad Enter" : "Enter";
        QTest::addRow("%s on 実行", key) << QStringLiteral("Command1") << keypad << true;
        for (const char *focus : {"Text1", "Text2", "Text3", "Text4"})
            QTest::addRow("%s in %s", key, focus) << QString::fromLatin1(focus) << keypad << false;
    }
}

// The window has no default button: Enter presses 実行 only while it has
// the focus, and elsewhere it is the control's own key.
void tst_Form1::enterPressesOnlyTheExecuteButton()
{
    QFETCH(QString, focus);
    QFETCH(bool, keypad);
    QFETCH(bool, converts);

    setBoxText(m_form->Text1, QStringLiteral("ab"));
    QSignalSpy pressed(m_form->Command1, &QPushButton::clicked);
    pressEnterOn(*m_form, focus, keypad);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(pressed.size(), converts ? 1 : 0);
    const QString result = boxText(m_form->Text2);
    if (converts)
        QCOMPARE(result,
                 QStringLiteral("<font color=#000000>a</font><font color=#FFFFFF>b</font>"));
    else
        QVERIFY2(!result.contains(QLatin1String("<font")), qPrintable(result));
}

// A held key repeats its presses; 実行 takes only the first, as a second
// could act on whatever the first one opened.
void tst_Form1::heldEnterPressesOnce()
{
    QSignalSpy pressed(m_form->Command1, &QPushButton::clicked);
    m_form->Command1->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), m_form->Command1);
    for (bool repeated : {false, true, true, true}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                        repeated);
        QApplication::sendEvent(m_form->Command1, &press);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(m_form->Command1, &release);
    QCOMPARE(pressed.size(), 1);
}

void tst_Form1::tabOrder()
{
    QCOMPARE(QApplication::focusWidget(), m_form->Text1);
    const QList<QWidget *> order{m_form->Text2, m_form->Command1, m_form->Text3, m_form->Text4,
                                 m_form->Text1};
    for (QWidget *expected : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), expected);
    }
    // Tab moves on from the multi-line boxes instead of typing a tab.
    QVERIFY(m_form->Text1->toPlainText().isEmpty());
}

void tst_Form1::doubleClickClearsCounterOnBackgroundOnly_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("clears");

    QTest::newRow("background") << QString() << true;
    for (const char *control : {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Text1",
                                "Text2", "Text3", "Text4", "Command1"})
        QTest::newRow(control) << QString::fromLatin1(control) << false;
}

void tst_Form1::doubleClickClearsCounterOnBackgroundOnly()
{
    QFETCH(QString, target);
    QFETCH(bool, clears);

    m_state->SecretCount = 42;
    QWidget *widget =
        target.isEmpty() ? m_form->clientArea() : m_form->findChild<QWidget *>(target);
    QVERIFY(widget);
    // A point of the background that no control covers.
    const QPoint where = target.isEmpty() ? QPoint(5, 5) : widget->rect().center();
    QTest::mouseDClick(widget, Qt::LeftButton, {}, where);
    QCOMPARE(m_state->SecretCount, qint16(clears ? 0 : 42));
}

void tst_Form1::executeShowsMarkupInBlackAndOverflowInRed()
{
    setBoxText(m_form->Text1, QStringLiteral("abc"));
    QTest::mouseClick(m_form->Command1, Qt::LeftButton);
    QCOMPARE(boxText(m_form->Text2),
             QStringLiteral("<font color=#000000>a</font><font color=#808080>b</font>"
                            "<font color=#FFFFFF>c</font>"));
    QCOMPARE(m_form->Text2->palette().color(QPalette::Text), QColor(Qt::black));

    setBoxText(m_form->Text1, QString(201, QLatin1Char('x')));
    QTest::mouseClick(m_form->Command1, Qt::LeftButton);
    QCOMPARE(boxText(m_form->Text2), OverflowMessage);
    QCOMPARE(m_form->Text2->palette().color(QPalette::Text), QColor(255, 0, 0));
    // The colour holds while the user edits the box.
    m_form->Text2->setFocus();
    QTest::keyClicks(m_form->Text2, QStringLiteral("zz"));
    QCOMPARE(m_form->Text2->palette().color(QPalette::Text), QColor(255, 0, 0));

    // Line breaks of the source become "<br>" and a new line of the markup.
    setBoxText(m_form->Text1, QStringLiteral("ab\r\ncd"));
    QTest::mouseClick(m_form->Command1, Qt::LeftButton);
    QCOMPARE(boxText(m_form->Text2),
             QStringLiteral("<font color=#000000>a</font><font color=#555555>b</font><br>\r\n"
                            "<font color=#AAAAAA>c</font><font color=#FFFFFF>d</font>"));
    QCOMPARE(m_form->Text2->palette().color(QPalette::Text), QColor(Qt::black));
}

void tst_Form1::quitAndCloseEndTheProgram()
{
    setBoxText(m_form->Text2, QStringLiteral("<font color=#000000>a</font>"));
    m_form->MenuQuit->trigger();
    QCOMPARE(m_form->endCount, 1);
    QVERIFY(m_form->close()); // the close box is never refused
    QCOMPARE(m_form->endCount, 2);
    QCOMPARE(m_form->dialog().shown.size(), 0); // no question, no save dialog
}

void tst_Form1::boxTextJoinsLinesWithCrLf_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("read"); // what boxText gives back
    QTest::addColumn<int>("blocks");

    QTest::newRow("CR LF") << u"a\r\nb\r\n"_s << u"a\r\nb\r\n"_s << 3;
    QTest::newRow("lone CR") << u"a\rb"_s << u"a\r\nb"_s << 2;
    QTest::newRow("lone LF") << u"a\nb"_s << u"a\r\nb"_s << 2;
    QTest::newRow("LF CR is two breaks") << u"a\n\rb"_s << u"a\r\n\r\nb"_s << 3;
    QTest::newRow("paragraph separator") << u"a\u2029b"_s << u"a\r\nb"_s << 2;
    // Shift+Enter's line separator stays in its block and reads as a break.
    QTest::newRow("line separator") << u"a\u2028b"_s << u"a\r\nb"_s << 1;
    // Non-breaking spaces and tabs come back as they were typed.
    QTest::newRow("non-breaking space and tab") << u"a\u00A0b\tc"_s << u"a\u00A0b\tc"_s << 1;
    QTest::newRow("empty") << QString() << QString() << 1;
    QTest::newRow("only breaks") << u"\r\n\r\n"_s << u"\r\n\r\n"_s << 3;
}

void tst_Form1::boxTextJoinsLinesWithCrLf()
{
    QFETCH(QString, text);
    QFETCH(QString, read);
    QFETCH(int, blocks);

    TextBox box;
    setBoxText(&box, u"the first text"_s);
    setBoxText(&box, u"the earlier text"_s);
    setBoxText(&box, text);
    QCOMPARE(box.blockCount(), blocks);
    QCOMPARE(boxText(&box), read);
    QCOMPARE(box.textCursor().position(), 0);
    // One step undoes it, and it is the only step kept.
    box.setFocus();
    QTest::keySequence(&box, QKeySequence::Undo);
    QCOMPARE(boxText(&box), u"the earlier text"_s);
    QTest::keySequence(&box, QKeySequence::Undo);
    QCOMPARE(boxText(&box), u"the earlier text"_s);
    QTest::keySequence(&box, QKeySequence::Redo);
    QCOMPARE(boxText(&box), read);
}

// Ctrl+Z past the first step of a replaced text goes back to the text before
// it, from the keyboard and from the context menu alike, and Ctrl+Y forward
// again; typing on the text before leaves nothing to redo.
void tst_Form1::undoAcrossAReplace()
{
    TextBox box;
    QVERIFY(showActive(&box));
    setBoxText(&box, u"before"_s);
    QTest::keyClicks(&box, u"typed "_s);
    setBoxText(&box, u"replaced"_s);
    // At the end, where a typed character would join an insertion before it.
    box.moveCursor(QTextCursor::End);
    QTest::keyClicks(&box, u"x"_s);
    QCOMPARE(boxText(&box), u"replacedx"_s);

    // Undo or redo through the context menu: whether it offered the step,
    // which is then taken.
    const auto menuStep = [&box](const char *name) {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                box.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(box.viewport(), &event);
        QMenu *menu = box.findChild<QMenu *>();
        bool offered = false;
        for (QAction *action : menu ? menu->actions() : QList<QAction *>()) {
            if (action->objectName() == QLatin1String(name) && action->isEnabled()) {
                offered = true;
                action->trigger();
            }
        }
        if (menu)
            menu->close();
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return offered;
    };
    QTest::keySequence(&box, QKeySequence::Undo);
    QCOMPARE(boxText(&box), u"replaced"_s);
    QVERIFY(menuStep("edit-undo"));
    QCOMPARE(boxText(&box), u"typed before"_s);
    // The text before the replace is kept, not the steps that made it.
    QVERIFY(!menuStep("edit-undo"));
    QTest::keySequence(&box, QKeySequence::Undo);
    QCOMPARE(boxText(&box), u"typed before"_s);

    // Forward again across the replace, from either.
    QVERIFY(menuStep("edit-redo"));
    QCOMPARE(boxText(&box), u"replaced"_s);
    QVERIFY(!menuStep("edit-redo"));
    QTest::keySequence(&box, QKeySequence::Undo);
    QCOMPARE(boxText(&box), u"typed before"_s);
    QTest::keySequence(&box, QKeySequence::Redo);
    QCOMPARE(boxText(&box), u"replaced"_s);

    // Back across it, then typing: the replaced text is gone for good.
    QTest::keySequence(&box, QKeySequence::Undo);
    QTest::keyClicks(&box, u"y"_s);
    QCOMPARE(boxText(&box), u"ytyped before"_s);
    QVERIFY(!menuStep("edit-redo"));
    QTest::keySequence(&box, QKeySequence::Redo);
    QCOMPARE(boxText(&box), u"ytyped before"_s);
    QTest::keySequence(&box, QKeySequence::Undo);
    QCOMPARE(boxText(&box), u"typed before"_s);
    QVERIFY(!menuStep("edit-undo"));
}

void tst_Form1::refusalFromCountsIsTheGenerators_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("perLine");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("blanks"); // 空白に色を付けない

    const QString line = u"line\r\n"_s;
    QTest::newRow("200 lines") << line.repeated(199) + u"last"_s << true << false << false;
    QTest::newRow("200 lines, CR LF after the last")
        << line.repeated(200) << true << false << false;
    QTest::newRow("201 lines") << line.repeated(200) + u"last"_s << true << true << false;
    QTest::newRow("201 lines, CR LF after the last") << line.repeated(201) << true << true << false;
    QTest::newRow("200 lines and an empty 201st")
        << line.repeated(200) + u"\r\n"_s << true << true << false;
    QTest::newRow("per line, 200 long lines")
        << (QString(QuickLineLength - 31, u'x') + u"\r\n"_s).repeated(200) << true << false
        << false;

    const QString a(200, u'a');
    QTest::newRow("200 letters") << a << false << false << false;
    QTest::newRow("201 letters") << a + u'b' << false << true << false;
    QTest::newRow("100 letters, CR LF, 101 letters")
        << a.first(100) + u"\r\n"_s + a.first(101) << false << true << false;
    QTest::newRow("200 letters among line breaks")
        << u"\r\n\r\n"_s + a.first(100) + u"\r\n\r\n\r\n"_s + a.first(100) + u"\r\n"_s << false
        << false << false;
    QTest::newRow("200 letters, a break after each")
        << (u"a\r\n"_s).repeated(200) << false << false << false;
    QTest::newRow("201 letters, a break after each")
        << (u"a\r\n"_s).repeated(201) << false << true << false;
    // Each of these is one character.
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
    const QString flag = u"\U0001F1EF\U0001F1F5"_s;
    QTest::newRow("200 family emoji") << family.repeated(200) << false << false << false;
    QTest::newRow("201 family emoji") << family.repeated(201) << false << true << false;
    QTest::newRow("200 flags") << flag.repeated(200) << false << false << false;
    QTest::newRow("201 flags") << flag.repeated(201) << false << true << false;
    QTest::newRow("201 flags over lines")
        << flag.repeated(100) + u"\r\n"_s + flag.repeated(101) << false << true << false;
    // Longer than the start of a line that is counted first.
    QTest::newRow("5,000 letters in a line") << QString(5'000, u'a') << false << true << false;
    // Four characters as long as a box takes them, the last across the end
    // of that start.
    const QString marks = (u'e' + QString(MaxClusterLength - 1, QChar(0x0301))).repeated(4);
    QTest::newRow("characters of the longest kind across the start, 200 in all")
        << a.first(100) + marks + a.first(96) << false << false << false;
    QTest::newRow("characters of the longest kind across the start, 201 in all")
        << a.first(100) + marks + a.first(97) << false << true << false;

    // With blanks left without a colour, the blanks are no units, nor are
    // the lines of nothing else: what the generator accepts is accepted.
    const QString spaced = QString(u"a \u3000\t"_s).repeated(200);
    QTest::newRow("blanks, 200 letters among 600 blanks") << spaced << false << false << true;
    QTest::newRow("blanks, 201 letters among blanks") << spaced + u'b' << false << true << true;
    QTest::newRow("blanks, 600 blanks counted without the option")
        << spaced << false << true << false;
    QTest::newRow("blanks, a blank across the start of a long line")
        << QString(4095, u' ') + a << false << false << true;
    const QString blankLines = u"line\r\n \t\r\n\u3000\r\n\r\n"_s;
    QTest::newRow("blanks, 200 lines among 600 blank ones")
        << blankLines.repeated(200) << true << false << true;
    QTest::newRow("blanks, 201 lines among blank ones")
        << blankLines.repeated(200) + u"last"_s << true << true << true;
    QTest::newRow("blanks, 200 lines and blank ones counted without the option")
        << blankLines.repeated(200) << true << true << false;
    QTest::newRow("blanks, 200 lines and a last one of blanks")
        << line.repeated(200) + u"  "_s << true << false << true;
}

void tst_Form1::refusalFromCountsIsTheGenerators()
{
    QFETCH(QString, source);
    QFETCH(bool, perLine);
    QFETCH(bool, refused);
    QFETCH(bool, blanks);

    setBoxText(m_form->Text1, source);
    GradientSettings settings;
    settings.perLine = perLine ? -1 : 0;
    settings.blanksUncoloured = blanks;
    const GradientMarkup generated =
        generateMarkup(boxText(m_form->Text1), settings, OutputForm::FontTags, {});
    QCOMPARE(generated.overflow, refused);
    QCOMPARE(refusedFromCounts(*m_form->Text1->document(), perLine, blanks), refused);

    // And 実行 shows what the generator gives, where a box can hold it.
    const bool shown = !refused && fitsInBox(generated.text);
    m_state->PerLine = perLine ? -1 : 0;
    m_state->Mix.BlanksUncoloured = blanks;
    QTest::mouseClick(m_form->Command1, Qt::LeftButton);
    QCOMPARE(boxText(m_form->Text2), shown ? generated.text : OverflowMessage);
    QCOMPARE(m_form->Text2->palette().color(QPalette::Text),
             shown ? QColor(Qt::black) : QColor(255, 0, 0));
}

void tst_Form1::shiftEnterLinesAreLeftToTheGenerator()
{
    // A line separator inside a block is a line the block count does not
    // show: the counts do not refuse, the generator does.
    setBoxText(m_form->Text1, QString(u"a\u2028"_s).repeated(201) + u'a');
    QCOMPARE(m_form->Text1->blockCount(), 1);
    QVERIFY(!refusedFromCounts(*m_form->Text1->document(), true));
    m_state->PerLine = -1;
    QTest::mouseClick(m_form->Command1, Qt::LeftButton);
    QCOMPARE(boxText(m_form->Text2), OverflowMessage);
}

void tst_Form1::resultBeyondTheBoxIsRefused_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("perLine");
    QTest::addColumn<bool>("refused");

    // A line unit adds "<font color=#RRGGBB>" and "</font><br>": 31 ASCII
    // characters, which count half as the letters x do.
    const qsizetype longest = 2 * QuickLineLength - 31;
    QTest::newRow("per line, the longest result line")
        << u"a\r\n"_s + QString(longest, u'x') << true << false;
    QTest::newRow("per line, a result line too long")
        << u"a\r\n"_s + QString(longest + 1, u'x') << true << true;
    // Per character every break of the source is a break of the result.
    const QString breaks = u"\r\n"_s.repeated(MaxTextLines - 1);
    QTest::newRow("per character, the most result lines") << u'a' + breaks + u'b' << false << false;
    QTest::newRow("per character, a result line more")
        << u'a' + breaks + u"\r\nb"_s << false << true;
    QTest::newRow("per character, more breaks than a box holds")
        << u'a' + breaks + u"\r\n\r\n\r\nb"_s << false << true;
    // 200 units fit in one result line, emoji sequences among them.
    QTest::newRow("per character, 200 letters in a line") << QString(200, u'a') << false << false;
    QTest::newRow("per character, 200 family emoji in a line")
        << u"👨🏽‍👩🏽‍👧🏽‍👦🏽"_s.repeated(200) << false << false;
    QTest::newRow("per character, a character longer than a box takes")
        << u'a' + QString(MaxClusterLength, QChar(0x0301)) << false << true;
}

void tst_Form1::resultBeyondTheBoxIsRefused()
{
    QFETCH(QString, source);
    QFETCH(bool, perLine);
    QFETCH(bool, refused);

    setBoxText(m_form->Text1, source);
    m_state->PerLine = perLine ? -1 : 0;
    QTest::mouseClick(m_form->Command1, Qt::LeftButton);
    QCOMPARE(boxText(m_form->Text2) == OverflowMessage, refused);
    QCOMPARE(m_form->Text2->palette().color(QPalette::Text),
             refused ? QColor(255, 0, 0) : QColor(Qt::black));
    if (!refused)
        QVERIFY(fitsInBox(boxText(m_form->Text2)));
}

// Text typed into the boxes is never lost to a conversion: Ctrl+Z brings it
// back, and the conversion is one step.
void tst_Form1::executeIsOneUndoStep()
{
    Form1 &f = *m_form;
    QTest::keyClicks(f.Text1, QStringLiteral("ab"));
    f.Text2->setFocus();
    QTest::keyClicks(f.Text2, QStringLiteral("my notes"));
    QTest::keyClick(f.Text2, Qt::Key_Return);
    QTest::keyClicks(f.Text2, QStringLiteral("more"));
    const QString typed = boxText(f.Text2);
    QCOMPARE(typed, QStringLiteral("my notes\r\nmore"));

    QTest::mouseClick(f.Command1, Qt::LeftButton);
    const QString markup =
        QStringLiteral("<font color=#000000>a</font><font color=#FFFFFF>b</font>");
    QCOMPARE(boxText(f.Text2), markup);
    // Typing after it is a step of its own; the conversion leaves the cursor
    // at the start.
    f.Text2->setFocus();
    QTest::keyClicks(f.Text2, QStringLiteral("x"));
    QCOMPARE(boxText(f.Text2), QLatin1Char('x') + markup);
    QTest::keySequence(f.Text2, QKeySequence::Undo);
    QCOMPARE(boxText(f.Text2), markup);
    QTest::keySequence(f.Text2, QKeySequence::Undo);
    QCOMPARE(boxText(f.Text2), typed);
    QTest::keySequence(f.Text2, QKeySequence::Redo);
    QCOMPARE(boxText(f.Text2), markup);
    // The source box is only read.
    QCOMPARE(boxText(f.Text1), QStringLiteral("ab"));
    QVERIFY(f.Text1->document()->isUndoAvailable());
}

// However often 実行 replaces the result, Ctrl+Z takes back the last
// replace only, so that the box holds no more than two texts.
void tst_Form1::executeKeepsOnlyTheLastReplaceForUndo()
{
    setBoxText(m_form->Text1, QStringLiteral("ab"));
    QTest::mouseClick(m_form->Command1, Qt::LeftButton);
    const QString first = boxText(m_form->Text2);
    setBoxText(m_form->Text1, QStringLiteral("abc"));
    QTest::mouseClick(m_form->Command1, Qt::LeftButton);
    const QString second = boxText(m_form->Text2);
    QVERIFY(first != second);
    m_form->Text2->setFocus();
    QTest::keySequence(m_form->Text2, QKeySequence::Undo);
    QCOMPARE(boxText(m_form->Text2), first);
    QVERIFY(!m_form->Text2->document()->isUndoAvailable());
    QTest::keySequence(m_form->Text2, QKeySequence::Redo);
    QCOMPARE(boxText(m_form->Text2), second);
}

void tst_Form1::helpViewerShowsFileOrSaysItIsMissing()
{
    m_form->HelpUsage->trigger();
    QCOMPARE(m_form->dialog().shown.size(), 1);
    QCOMPARE(m_form->dialog().shown.at(0).HelpFile, QStringLiteral("Quorvane.hlp"));
    QCOMPARE(m_form->dialog().shown.at(0).HelpCommand, qint16(3));

    // The real viewer, on a file that exists and on one that does not.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("page.hlp")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html><body><h1>使い方</h1><img src=\"/etc/hostname\"></body></html>");
    file.close();

    CommonDialog real(m_form.get());
    real.HelpFile = file.fileName();
    real.HelpCommand = 3;
    real.ShowHelp();
    QVERIFY(real.helpViewer());
    QTRY_VERIFY(real.helpViewer()->isVisible());
    QVERIFY(real.helpViewer()->browser()->toPlainText().contains(QStringLiteral("使い方")));
    QVERIFY(m_form->isEnabled()); // the main window stays usable beside it

    // Escape closes it as its close box does; the next help shows it again.
    QTest::keyClick(real.helpViewer()->browser(), Qt::Key_Escape);
    QVERIFY(!real.helpViewer()->isVisible());
    QVERIFY(m_form->isVisible());

    real.HelpFile = QStringLiteral("NoSuchFile.hlp");
    real.ShowHelp();
    QTRY_VERIFY(real.helpViewer()->isVisible());
    QVERIFY(real.helpViewer()->browser()->toPlainText().contains(QStringLiteral("NoSuchFile.hlp")));
    QVERIFY(real.helpViewer()->browser()->toPlainText().contains(QStringLiteral("見つかりません")));

    real.HelpCommand = 0; // only "show the contents" shows anything
    real.helpViewer()->hide();
    real.ShowHelp();
    QVERIFY(!real.helpViewer()->isVisible());
}

void tst_Form1::installedProgramFindsItsHelpFile()
{
    // Under any prefix: PREFIX/bin/quorvane reads PREFIX/share/quorvane/.
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    const QStringList folders = CommonDialog::helpFolders(prefix.filePath(QStringLiteral("bin")));
    QCOMPARE(folders.value(0), prefix.filePath(QStringLiteral("bin")));
    QCOMPARE(folders.value(1), prefix.filePath(QStringLiteral("share/quorvane")));
}

void tst_Form1::everyControlHasAnAccessibleName()
{
    // What a screen reader says for each control: a caption's text, or the
    // name set for the boxes, the fields and the caption-less swatches.
    const QList<QWidget *> controls{m_form->Label1, m_form->Text1,    m_form->Text2,
                                    m_form->Label2, m_form->Command1, m_form->Text3,
                                    m_form->Label3, m_form->Text4,    m_form->Label4,
                                    m_form->Label5, m_form->Label6};
    for (QWidget *control : controls) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY(accessible);
        QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), qPrintable(control->objectName()));
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(m_form->Label5)->text(QAccessible::Name),
             QStringLiteral("色１の色見本"));
}

void tst_Form1::qtDialogsSpeakJapanese()
{
    QVERIFY(installQtTranslations());
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Save As"),
             QStringLiteral("名前を付けて保存"));
    QCOMPARE(QCoreApplication::translate("QColorDialog", "Select Color"),
             QStringLiteral("色を選択"));
}

QUORVANE_GUI_TEST_MAIN(tst_Form1)

#include "tst_form1.moc"
