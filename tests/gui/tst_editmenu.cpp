#include "colour/colourfield.h"
#include "gradient/appstate.h"
#include "gradient/outputform.h"
#include "guitest.h"
#include "testform1.h"
#include "ui/boxtext.h"
#include "ui/pushbutton.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocumentFragment>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(OutputForm)

namespace {

void putCursorAtEnd(QWidget *control)
{
    if (auto *box = qobject_cast<QPlainTextEdit *>(control))
        box->moveCursor(QTextCursor::End);
    else
        static_cast<QLineEdit *>(control)->end(false);
}

// What another program reads from the clipboard as the target, through
// xclip; the program's own event loop answers it meanwhile.
QByteArray clipboardAsOthersSee(const QString &target)
{
    QProcess xclip;
    QSignalSpy finished(&xclip, &QProcess::finished);
    xclip.start(u"xclip"_s, {u"-selection"_s, u"clipboard"_s, u"-o"_s, u"-t"_s, target});
    if (!xclip.waitForStarted())
        return "xclip did not start: " + xclip.errorString().toUtf8();
    for (int i = 0; i < 500 && finished.isEmpty(); ++i)
        QTest::qWait(10);
    return xclip.readAllStandardOutput();
}

} // namespace

// The 編集 menu's three items act on the box or field that has the focus,
// as its own context menu does; a copy from the result box is the markup as
// text and, beside it, as HTML in its colours, which other programs read.
class tst_EditMenu : public MainWindowTest
{
    Q_OBJECT

private slots:
    void itemsActOnTheFocusedControl_data();
    void itemsActOnTheFocusedControl();
    void itemsChosenInTheOpenMenu();
    void itemsByAccessKeyActOnTheSelection_data();
    void itemsByAccessKeyActOnTheSelection();
    void withoutAFocusedBoxNothingHappens();
    void copyFromTheResultBoxHasTwoFlavours_data();
    void copyFromTheResultBoxHasTwoFlavours();
    void copyOfAPartIsThatPart();
    void copyFromTheSourceBoxKeepsEveryCharacter();

private:
    void focus(QWidget *control);
};

void tst_EditMenu::focus(QWidget *control)
{
    control->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), control);
}

void tst_EditMenu::itemsActOnTheFocusedControl_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pasted");

    QTest::newRow("source box") << u"Text1"_s << u"abc\r\nあい"_s << u"xyz"_s;
    QTest::newRow("result box") << u"Text2"_s << u"<b>1</b>\r\n2"_s << u"\r\n3"_s;
    // Pasting is not typing: as the field's own context menu pastes.
    QTest::newRow("colour 1") << u"Text3"_s << u"12AB"_s << u"cd"_s;
    QTest::newRow("colour 2") << u"Text4"_s << u"FF00"_s << u"99"_s;
}

void tst_EditMenu::itemsActOnTheFocusedControl()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, pasted);

    auto *control = m_form->findChild<QWidget *>(name);
    QVERIFY(control);
    if (auto *box = qobject_cast<TextBox *>(control))
        setBoxText(box, text);
    else
        static_cast<QLineEdit *>(control)->setText(text);
    focus(control);
    for (QAction *item : {m_form->EditPaste, m_form->EditAll, m_form->EditCopy})
        QVERIFY(item->isEnabled());

    m_form->EditAll->trigger();
    QCOMPARE(selectionOf(control), QString(text).replace(u"\r\n"_s, u"\n"_s));
    QGuiApplication::clipboard()->clear();
    m_form->EditCopy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString(text).replace(u"\r\n"_s, u"\n"_s));

    putCursorAtEnd(control);
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keySequence(control, QKeySequence(u"Ctrl+P"_s));
    QCOMPARE(textOf(control), text + pasted);
    QCOMPARE(QApplication::focusWidget(), control);
}

// Chosen with the mouse in the open menu, an item acts on the box that had
// the focus before the menu opened.
void tst_EditMenu::itemsChosenInTheOpenMenu()
{
    setBoxText(m_form->Text1, u"abc"_s);
    focus(m_form->Text1);
    for (QAction *item : {m_form->EditAll, m_form->EditCopy}) {
        QMenuBar *bar = m_form->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(m_form->MenuEdit->menuAction()).center());
        QTRY_VERIFY(m_form->MenuEdit->isVisible());
        QTest::mouseClick(m_form->MenuEdit, Qt::LeftButton, {},
                          m_form->MenuEdit->actionGeometry(item).center());
        QTRY_VERIFY(!m_form->MenuEdit->isVisible());
    }
    QCOMPARE(selectionOf(m_form->Text1), u"abc"_s);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"abc"_s);
}

void tst_EditMenu::itemsByAccessKeyActOnTheSelection_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("item"); // its access key
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("result"); // the control's text afterwards
    QTest::addColumn<QString>("copied"); // the clipboard's afterwards

    for (const char *name : {"Text1", "Text2", "Text3", "Text4"}) {
        QTest::addRow("%s paste", name) << QString::fromLatin1(name) << u"000000"_s << QChar(u'P')
                                        << u"ABCDEF"_s << u"ABCDEF"_s << u"ABCDEF"_s;
        QTest::addRow("%s copy", name) << QString::fromLatin1(name) << u"000000"_s << QChar(u'C')
                                       << u"ABCDEF"_s << u"000000"_s << u"000000"_s;
    }
    // The field's own hold, as Ctrl+V there: up to the digit after the sixth.
    QTest::newRow("colour 1 paste held")
        << u"Text3"_s << u"000000"_s << QChar(u'P') << u"12345678"_s.repeated(1000) << u"1234567"_s
        << u"12345678"_s.repeated(1000);
}

// Alt+E, then the item's access key, with the whole text selected: the menu
// bar takes the focus for the keys, and the selection stays for the item,
// as it does when the menu is opened with the mouse.
void tst_EditMenu::itemsByAccessKeyActOnTheSelection()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QChar, item);
    QFETCH(QString, pasted);
    QFETCH(QString, result);
    QFETCH(QString, copied);

    auto *control = m_form->findChild<QWidget *>(name);
    QVERIFY(control);
    if (auto *box = qobject_cast<TextBox *>(control)) {
        setBoxText(box, text);
        box->selectAll();
    } else {
        auto *field = static_cast<QLineEdit *>(control);
        field->setText(text);
        field->selectAll();
    }
    focus(control);
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(control, Qt::Key_E, Qt::AltModifier);
    QTRY_VERIFY(m_form->MenuEdit->isVisible());
    QTest::keyClick(m_form->MenuEdit, Qt::Key(item.unicode()));
    QTRY_VERIFY(!m_form->MenuEdit->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), control);
    QCOMPARE(textOf(control), result);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

void tst_EditMenu::withoutAFocusedBoxNothingHappens()
{
    setBoxText(m_form->Text1, u"abc"_s);
    setBoxText(m_form->Text2, u"def"_s);
    focus(m_form->Command1);
    QGuiApplication::clipboard()->setText(u"xyz"_s);
    for (QAction *item : {m_form->EditPaste, m_form->EditAll, m_form->EditCopy})
        item->trigger();
    QCOMPARE(boxText(m_form->Text1), u"abc"_s);
    QCOMPARE(boxText(m_form->Text2), u"def"_s);
    QCOMPARE(selectionOf(m_form->Text1), QString());
    QCOMPARE(QGuiApplication::clipboard()->text(), u"xyz"_s);
    QCOMPARE(QApplication::focusWidget(), m_form->Command1);
}

void tst_EditMenu::copyFromTheResultBoxHasTwoFlavours_data()
{
    QTest::addColumn<OutputForm>("form");
    QTest::newRow("font") << OutputForm::FontTags;
    QTest::newRow("span") << OutputForm::SpanStyles;
    QTest::newRow("bbcode") << OutputForm::BBCode;
    QTest::newRow("mfm") << OutputForm::Mfm;
}

// The markup as text for a plain-text editor; as HTML for the programs that
// paste coloured text, the HTML forms' markup itself and for BBCode and MFM
// the HTML5 form's markup of the same source: the same colours. Another
// program reads both from the clipboard, and no other rich flavour that it
// would take before them.
void tst_EditMenu::copyFromTheResultBoxHasTwoFlavours()
{
    QFETCH(OutputForm, form);

    m_state->Format.Form = form;
    m_state->Format.EscapeMarks = escapesByDefault(form);
    // A no-break space too, which Qt's own copy of a box makes a blank.
    const QString source = u"a<b\u00A0c\r\n日😀"_s;
    setBoxText(m_form->Text1, source);
    QTest::mouseClick(m_form->Command1, Qt::LeftButton);
    const QString markup = boxText(m_form->Text2);
    const GradientSettings settings{{0, 0, 0}, {255, 255, 255}, 0, 0, 0};
    QCOMPARE(markup, generateMarkup(source, settings, form, m_state->Format.markupOptions()).text);

    focus(m_form->Text2);
    QTest::keySequence(m_form->Text2, QKeySequence(u"Ctrl+A"_s));
    m_form->EditCopy->trigger();

    const QString text = QString(markup).replace(u"\r\n"_s, u"\n"_s);
    const QString meta = u"<meta charset=\"utf-8\">"_s;
    const QString html =
        meta + (isHtmlForm(form)
                    ? text
                    : generateMarkup(source, settings, OutputForm::SpanStyles, {true, false}).text);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->text(), text);
    QVERIFY(data->text().contains(u'\u00A0'));
    QCOMPARE(data->html(), html);
    QVERIFY(data->html().contains(u'\u00A0'));
    QVERIFY(!data->formats().contains(u"application/vnd.oasis.opendocument.text"_s));
    if (!isHtmlForm(form))
        QVERIFY(html.contains(u"<span style=\"color:#000000\">a</span>"_s));

    if (QGuiApplication::platformName() != u"xcb"_s)
        return;
    const QList<QByteArray> targets = clipboardAsOthersSee(u"TARGETS"_s).split('\n');
    QVERIFY2(targets.contains("text/html"), targets.join(' ').constData());
    QVERIFY(targets.contains("UTF8_STRING"));
    QVERIFY(!targets.contains("application/vnd.oasis.opendocument.text"));
    QCOMPARE(QString::fromUtf8(clipboardAsOthersSee(u"text/html"_s)), html);
    QCOMPARE(QString::fromUtf8(clipboardAsOthersSee(u"UTF8_STRING"_s)), text);
}

void tst_EditMenu::copyOfAPartIsThatPart()
{
    m_state->Format.Form = OutputForm::BBCode;
    m_state->Format.EscapeMarks = true;
    setBoxText(m_form->Text1, u"ab"_s);
    QTest::mouseClick(m_form->Command1, Qt::LeftButton);
    QCOMPARE(boxText(m_form->Text2), u"[color=#000000]a[/color][color=#FFFFFF]b[/color]"_s);

    focus(m_form->Text2);
    QTextCursor cursor = m_form->Text2->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(24, QTextCursor::KeepAnchor);
    m_form->Text2->setTextCursor(cursor);
    m_form->EditCopy->trigger();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(data->text(), u"[color=#000000]a[/color]"_s);
    QCOMPARE(data->html(), u"<meta charset=\"utf-8\"><span style=\"color:#000000\">a</span>"_s);
}

// What the source box copies is its text, character for character.
void tst_EditMenu::copyFromTheSourceBoxKeepsEveryCharacter()
{
    setBoxText(m_form->Text1, u"a\u00A0b\r\n\u3000日😀\t"_s);
    focus(m_form->Text1);
    QTest::keySequence(m_form->Text1, QKeySequence(u"Ctrl+A"_s));
    m_form->EditCopy->trigger();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->text(), u"a\u00A0b\n\u3000日😀\t"_s);
    if (QGuiApplication::platformName() == u"xcb"_s)
        QCOMPARE(QString::fromUtf8(clipboardAsOthersSee(u"UTF8_STRING"_s)), data->text());
}

QUORVANE_GUI_TEST_MAIN(tst_EditMenu)

#include "tst_editmenu.moc"
