#include "app/form5.h"
#include "colour/colourfield.h"
#include "dialogs/form2.h"
#include "dialogs/form3.h"
#include "dialogs/form4.h"
#include "guitest.h"
#include "modaldialog.h"
#include "preview/previewwindow.h"
#include "testform1.h"
#include "ui/boxtext.h"
#include "ui/helpviewer.h"
#include "ui/pushbutton.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocumentFragment>

using namespace Qt::StringLiterals;

// Every key that the README lists, pressed in every window where it applies,
// from each control that can hold the focus there, with its effect checked.
// On xcb, where the platform's own key bindings apply (on Linux the closing
// keys hold Ctrl+W): a key that two shortcuts of one window hold is
// ambiguous, Qt warns and runs neither, and the test fails on the warning.
class tst_Shortcuts : public MainWindowTest
{
    Q_OBJECT

private slots:
    void mainWindowKeys_data();
    void mainWindowKeys();
    void undoKeysInTheBoxes();
    void chooserKeyInTheFields_data();
    void chooserKeyInTheFields();
    void previewKeys_data();
    void previewKeys();
    void dialogsCloseOnEscape_data();
    void dialogsCloseOnEscape();
    void helpWindowClosesOnEscape();

private:
    void failOnAmbiguity();
    // Presses key in control, after giving it the focus.
    void press(QWidget *control, const QString &key);
};

void tst_Shortcuts::failOnAmbiguity()
{
    QTest::failOnWarning(QRegularExpression(u"Ambiguous shortcut"_s));
}

void tst_Shortcuts::press(QWidget *control, const QString &key)
{
    control->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), control);
    QTest::keySequence(control, QKeySequence(key));
}

void tst_Shortcuts::mainWindowKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("control");
    const char *keys[] = {"Ctrl+R", "Ctrl+S", "Ctrl+Shift+V", "Ctrl+Q", "Ctrl+P",
                          "Ctrl+A", "Ctrl+C", "Ctrl+M",       "Ctrl+T", "Ctrl+K",
                          "Ctrl+U", "F1",     "Ctrl+G"};
    for (const char *key : keys) {
        for (const char *control : {"Text1", "Text2", "Command1", "Text3", "Text4"})
            QTest::addRow("%s in %s", key, control)
                << QString::fromLatin1(key) << QString::fromLatin1(control);
    }
}

// The main window's items run from anywhere in the window; the 編集 items act
// on the box or field that has the focus, and on 実行 do nothing.
void tst_Shortcuts::mainWindowKeys()
{
    QFETCH(QString, key);
    QFETCH(QString, control);
    failOnAmbiguity();

    setBoxText(m_form->Text1, u"abc"_s);
    setBoxText(m_form->Text2, u"def"_s);
    m_form->Text3->setText(u"12AB"_s);
    m_form->Text4->setText(u"CD"_s);
    QGuiApplication::clipboard()->setText(u"9"_s);
    auto *focus = m_form->findChild<QWidget *>(control);
    QVERIFY(focus);
    const QString before = textOf(focus);
    const bool editable = focus != m_form->Command1;
    FakeCommonDialog &dialog = m_form->dialog();

    // Ctrl+K, a field's key for deleting to the end of the line on Linux,
    // opens グラデーション there too and deletes nothing.
    if (key == u"Ctrl+M" || key == u"Ctrl+T" || key == u"Ctrl+K" || key == u"Ctrl+G") {
        const QMetaObject &type = key == u"Ctrl+M"   ? Form3::staticMetaObject
                                  : key == u"Ctrl+T" ? Form4::staticMetaObject
                                  : key == u"Ctrl+K" ? Form5::staticMetaObject
                                                     : Form2::staticMetaObject;
        QVERIFY(actOnModalDialog(
            type, [&] { press(focus, key); }, [](QDialog *opened) { opened->reject(); }));
    } else if (key == u"Ctrl+P") {
        if (auto *box = qobject_cast<QPlainTextEdit *>(focus))
            box->moveCursor(QTextCursor::End);
        else if (auto *field = qobject_cast<QLineEdit *>(focus))
            field->end(false);
        press(focus, key);
        QCOMPARE(textOf(focus), editable ? before + u"9"_s : before);
    } else if (key == u"Ctrl+A") {
        press(focus, key);
        QCOMPARE(selectionOf(focus), before);
    } else if (key == u"Ctrl+C") {
        if (auto *box = qobject_cast<QPlainTextEdit *>(focus))
            box->selectAll();
        else if (auto *field = qobject_cast<QLineEdit *>(focus))
            field->selectAll();
        press(focus, key);
        QCOMPARE(QGuiApplication::clipboard()->text(), editable ? before : u"9"_s);
    } else {
        press(focus, key);
        if (key == u"Ctrl+Shift+V") {
            QVERIFY(m_form->previewWindow());
            QTRY_VERIFY(m_form->previewWindow()->isVisible());
        } else if (key == u"Ctrl+Q") {
            QCOMPARE(m_form->endCount, 1);
        } else {
            const FakeCommonDialog::Kind kind = key == u"Ctrl+R"   ? FakeCommonDialog::Kind::Open
                                                : key == u"Ctrl+S" ? FakeCommonDialog::Kind::Save
                                                                   : FakeCommonDialog::Kind::Help;
            QCOMPARE(dialog.shown.size(), 1);
            QVERIFY(dialog.shown.first().kind == kind);
        }
    }
    // The keys of one command run that command alone.
    if (key != u"Ctrl+Q")
        QCOMPARE(m_form->endCount, 0);
    if (key != u"Ctrl+P")
        QCOMPARE(textOf(focus), before);
    QVERIFY(m_form->errors.isEmpty());
}

// Ctrl+Z takes back a conversion in the result box and a replace in the
// source box; the platform's redo key brings it again.
void tst_Shortcuts::undoKeysInTheBoxes()
{
    failOnAmbiguity();
    const QString redo = QKeySequence(QKeySequence::Redo).toString();
    setBoxText(m_form->Text1, u"ab"_s);
    QTest::mouseClick(m_form->Command1, Qt::LeftButton);
    const QString markup = boxText(m_form->Text2);
    QVERIFY(markup.startsWith(u"<font"_s));
    press(m_form->Text2, u"Ctrl+Z"_s);
    QCOMPARE(boxText(m_form->Text2), QString());
    press(m_form->Text2, redo);
    QCOMPARE(boxText(m_form->Text2), markup);
    press(m_form->Text1, u"Ctrl+Z"_s);
    QCOMPARE(boxText(m_form->Text1), QString());
    press(m_form->Text1, redo);
    QCOMPARE(boxText(m_form->Text1), u"ab"_s);
}

void tst_Shortcuts::chooserKeyInTheFields_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("色１") << u"Text3"_s;
    QTest::newRow("色２") << u"Text4"_s;
}

void tst_Shortcuts::chooserKeyInTheFields()
{
    QFETCH(QString, control);
    failOnAmbiguity();
    auto *field = m_form->findChild<ColourField *>(control);
    QVERIFY(field);
    m_form->dialog().answerColor(QColor(0xFF, 0x80, 0x00));
    press(field, u"Alt+Down"_s);
    QCOMPARE(m_form->dialog().shown.size(), 1);
    QVERIFY(m_form->dialog().shown.first().kind == FakeCommonDialog::Kind::Color);
    QCOMPARE(field->text(), u"FF8000"_s);
}

void tst_Shortcuts::previewKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("effect");
    QTest::newRow("Escape") << u"Esc"_s << u"close"_s;
    QTest::newRow("Ctrl+W") << u"Ctrl+W"_s << u"close"_s;
    // And whatever the platform closes a window with besides.
    for (const QKeySequence &close : QKeySequence::keyBindings(QKeySequence::Close))
        QTest::addRow("the platform's close %s", qPrintable(close.toString()))
            << close.toString() << u"close"_s;
    QTest::newRow("Ctrl++") << u"Ctrl++"_s << u"larger"_s;
    QTest::newRow("Ctrl+=") << u"Ctrl+="_s << u"larger"_s;
    QTest::newRow("Ctrl+;") << u"Ctrl+;"_s << u"larger"_s;
    QTest::newRow("Ctrl+-") << u"Ctrl+-"_s << u"smaller"_s;
    QTest::newRow("Ctrl+0") << u"Ctrl+0"_s << u"as at first"_s;
    QTest::newRow("Ctrl+S") << u"Ctrl+S"_s << u"save"_s;
    QTest::newRow("Ctrl+C") << u"Ctrl+C"_s << u"copy"_s;
}

void tst_Shortcuts::previewKeys()
{
    QFETCH(QString, key);
    QFETCH(QString, effect);
    failOnAmbiguity();

    setBoxText(m_form->Text1, u"ab"_s);
    QTest::mouseClick(m_form->Command1, Qt::LeftButton);
    press(m_form->Text1, u"Ctrl+Shift+V"_s);
    PreviewWindow *preview = m_form->previewWindow();
    QVERIFY(preview);
    QVERIFY(showActive(preview));
    QTRY_VERIFY(preview->isUpToDate());
    if (effect == u"as at first")
        QTest::keySequence(preview, QKeySequence::ZoomIn);
    QGuiApplication::clipboard()->setText(u"kept"_s);
    m_form->dialog().answerCancel();

    // The window's keys are the active window's: it still is, once its page
    // has come.
    QTRY_VERIFY(preview->isActiveWindow());
    QTest::keySequence(preview, QKeySequence(key));
    if (effect == u"close") {
        QVERIFY(!preview->isVisible());
        QCOMPARE(m_form->endCount, 0);
        return;
    }
    QVERIFY(preview->isVisible());
    if (effect == u"larger")
        QCOMPARE(preview->zoom(), 110);
    else if (effect == u"smaller")
        QCOMPARE(preview->zoom(), 90);
    else if (effect == u"as at first")
        QCOMPARE(preview->zoom(), 100);
    else if (effect == u"save")
        QVERIFY(!m_form->dialog().shown.isEmpty() &&
                m_form->dialog().shown.last().kind == FakeCommonDialog::Kind::Save);
    else // the picture is encoded off the window's thread
        QTRY_VERIFY(!QGuiApplication::clipboard()->image().isNull());
}

void tst_Shortcuts::dialogsCloseOnEscape_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("変換モード") << u"Ctrl+M"_s;
    QTest::newRow("保存形式") << u"Ctrl+T"_s;
    QTest::newRow("グラデーション") << u"Ctrl+K"_s;
    QTest::newRow("このソフトについて") << u"Ctrl+G"_s;
}

// Escape closes each dialog as its close box does, storing nothing.
void tst_Shortcuts::dialogsCloseOnEscape()
{
    QFETCH(QString, key);
    failOnAmbiguity();
    const QMetaObject &type = key == u"Ctrl+M"   ? Form3::staticMetaObject
                              : key == u"Ctrl+T" ? Form4::staticMetaObject
                              : key == u"Ctrl+K" ? Form5::staticMetaObject
                                                 : Form2::staticMetaObject;
    bool closed = false;
    int result = -1;
    QVERIFY(actOnModalDialog(
        type, [&] { press(m_form->Text1, key); },
        [&](QDialog *dialog) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            closed = !dialog->isVisible();
            result = dialog->result();
        }));
    QVERIFY(closed);
    QCOMPARE(result, int(QDialog::Rejected));
}

void tst_Shortcuts::helpWindowClosesOnEscape()
{
    failOnAmbiguity();
    HelpViewer viewer;
    viewer.showHelpFile(u"Quorvane.hlp"_s, QString());
    QVERIFY(showActive(&viewer));
    QTest::keyClick(viewer.browser(), Qt::Key_Escape);
    QVERIFY(!viewer.isVisible());
}

QUORVANE_GUI_TEST_MAIN(tst_Shortcuts)

#include "tst_shortcuts.moc"
