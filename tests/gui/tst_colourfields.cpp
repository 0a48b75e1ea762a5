/*
 * Drives the main window's two colour text fields and their swatches as a user would, by keys,
 * mouse, clipboard, drops, input method events and dialogs, and checks text, swatch and stored
 * colour together. Each test starts from a fresh window with the focus in Text1, puts a text into
 * Text3 or Text4 and then reads the result back from the form and from the application state. Two
 * moments run through the tests: a text of exactly six characters is read as a colour at once,
 * while any other length waits until the field is really left, when the text is cleaned up to six
 * digits. Dialogs are answered by a fake whose answer must be queued before the click or key that
 * opens it; the last test alone uses Qt's own colour dialog.
 */
#include "app/startup.h"
#include "colour/colourfield.h"
#include "colourtexttables.h"
#include "core/colourtext.h"
#include "gradient/appstate.h"
#include "guitest.h"
#include "modaldialog.h"
#include "testform1.h"
#include "ui/boxtext.h"
#include "ui/clicklabel.h"
#include "ui/design.h"
#include "ui/pushbutton.h"

#include <QAction>
#include <QClipboard>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDropEvent>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A swatch shows its colour through the Window role of its palette, so the tests read that role
// and compare no painted pixels.
QColor swatchColour(const QLabel *swatch)
{
    return swatch->palette().color(QPalette::Window);
}

// Hands the activation back to a window once a dialog has closed, as a window
// manager would; the test's X server runs none.
void reactivate(QWidget *window)
{
    // A failed QVERIFY leaves this helper only, not the test that called it; the focus checks that
    // follow each call then report the lost activation.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

} // namespace

// Fixture for both colour fields. The window, its fake dialog and the application state are
// reached through m_form and m_state of the base class; the private helpers pair each field with
// its swatch and its stored colour, so that one test body can serve either field.
class tst_ColourFields : public MainWindowTest
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and again before every data row, so no row
    // sees the text, focus or queued dialog answers of another.
    void init();

    void fieldsAndSwatchesAsDesigned();
    void typedCharactersAreFiltered_data();
    void typedCharactersAreFiltered();
    void editingKeysPassUnfiltered_data();
    void editingKeysPassUnfiltered();
    void colourMovesAtTheSixthCharacter();
    void leavingCompletesTheText_data();
    void leavingCompletesTheText();
    void waysOfLeaving_data();
    void waysOfLeaving();
    void focusTakenWithoutLeaving_data();
    void focusTakenWithoutLeaving();
    void pastedTextPassesUntilLeaving_data();
    void pastedTextPassesUntilLeaving();
    void pasteThroughTheContextMenu();
    void pasteIsHeldToWhatTheFieldReads_data();
    void pasteIsHeldToWhatTheFieldReads();
    void everyWayOfPastingIsHeld_data();
    void everyWayOfPastingIsHeld();
    void executeCompletesTheFieldFirst();
    void inputMethodIsOff();
    void realKeyPressesThroughTheXServer();
    void windowShortcutsWinInsideTheFields_data();
    void windowShortcutsWinInsideTheFields();

    // From here on the colour comes from the chooser, opened by a swatch or from the keyboard,
    // instead of from text.
    void pickerWritesTheColourText_data();
    void pickerWritesTheColourText();
    void pickingReplacesAnIncompleteText();
    void cancelledPickLeavesEverything();
    void swatchReleasedOutsideOpensNothing();
    void chooserOpensOnTheLastChosenColour();
    void chooserFromTheKeyboard_data();
    void chooserFromTheKeyboard();
    void realColourDialogIsWiredUp();

private:
    ColourField *field(const QString &name) const;
    QLabel *swatchOf(const ColourField *field) const;
    QColor stateColour(const ColourField *field) const;
    void focusInto(QWidget *widget);
    void replaceText(ColourField *field, const QString &typed);
    void typeText(QWidget *widget, const QString &typed);
};

void tst_ColourFields::init()
{
    // A failed check inside openMainWindow() returns from that function only, so the failure has
    // to be asked for before m_form is used.
    openMainWindow();
    if (QTest::currentTestFailed())
        return;
    // Several tests rely on this starting point: pickerWritesTheColourText() expects the focus
    // still in Text1 after a click on a swatch.
    QTRY_COMPARE(QApplication::focusWidget(), m_form->Text1);
}

ColourField *tst_ColourFields::field(const QString &name) const
{
    // Every name other than Text3 gives Text4, so a misspelt name in a data row would test Text4
    // without any complaint.
    return name == QLatin1String("Text3") ? m_form->Text3 : m_form->Text4;
}

QLabel *tst_ColourFields::swatchOf(const ColourField *field) const
{
    // Text3 belongs with Label5 and colour 1, Text4 with Label6 and colour 2; stateColour()
    // follows the same pairing.
    return field == m_form->Text3 ? m_form->Label5 : m_form->Label6;
}

QColor tst_ColourFields::stateColour(const ColourField *field) const
{
    // Reads the three stored components rather than anything on the form, so a test notices when
    // the text or the swatch moves without the state, or the state without them.
    const AppState &s = *m_state;
    return field == m_form->Text3 ? QColor(s.Color1Red, s.Color1Green, s.Color1Blue)
                                  : QColor(s.Color2Red, s.Color2Green, s.Color2Blue);
}

void tst_ColourFields::focusInto(QWidget *widget)
{
    // The wait matters because a widget gets the application's focus only while its window is
    // active, and activation can arrive later than the call.
    widget->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), widget);
}

// Types character by character as the keyboard would; characters outside
// Latin-1 arrive as a key press carrying only their text.
void tst_ColourFields::typeText(QWidget *widget, const QString &typed)
{
    for (QChar c : typed) {
        // keyClick() with a char works out the key code from the character, which it can do for
        // ASCII only; the rest go with an unknown key, so a filter can judge them by their text
        // alone.
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Focuses the field, selects all of it and types over it; an empty text
// deletes the selection.
void tst_ColourFields::replaceText(ColourField *field, const QString &typed)
{
    focusInto(field);
    QTest::keySequence(field, QKeySequence::SelectAll);
    // Makes sure the typing below replaces the whole text and is not inserted into it. It holds
    // for an empty field too, where both sides are empty.
    QCOMPARE(field->selectedText(), field->text());
    // Typing no characters would leave the selected text standing, so the empty case needs a key
    // of its own.
    if (typed.isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
    else
        typeText(field, typed);
    // Holds only if the key filter admits every character of the typed text, so callers pass
    // hexadecimal digits. On success the cursor is behind the last character, where later typing
    // continues.
    QCOMPARE(field->text(), typed);
}

void tst_ColourFields::fieldsAndSwatchesAsDesigned()
{
    Form1 &f = *m_form;
    QCOMPARE(f.Text3->objectName(), QStringLiteral("Text3"));
    QCOMPARE(f.Text4->objectName(), QStringLiteral("Text4"));
    // The alignment value also carries vertical flags; the mask removes them so that only the
    // horizontal part is compared.
    QCOMPARE(f.Text3->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(f.Text4->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(f.Text3->palette().color(QPalette::Base), QColor(Qt::white));
    QVERIFY(!f.Text3->accessibleName().isEmpty());
    QVERIFY(!f.Text4->accessibleName().isEmpty());
    // Without a focus policy a click on a swatch cannot take the focus from a field, and so cannot
    // count as leaving it.
    QCOMPARE(f.Label5->focusPolicy(), Qt::NoFocus);
    QCOMPARE(f.Label6->focusPolicy(), Qt::NoFocus);

    // No limit on the length of the text itself (a paste is held: below).
    const QString longText(40000, QLatin1Char('1'));
    // A QLineEdit cuts its text at 32767 characters unless told otherwise, so 40000 characters
    // survive only if the field raises that limit.
    f.Text3->setText(longText);
    QCOMPARE(f.Text3->text(), longText);
}

void tst_ColourFields::typedCharactersAreFiltered_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");

    // Each character of the key filter's table that a key types as text.
    for (const TypedCharacterRow &row : TypedCharacterRows) {
        // Control characters are passed over, since no key types them as text. A refused character
        // gets an empty expected text, which the test takes as the sign that nothing may change.
        const QChar typed(row.typed);
        if (typed.isPrint())
            QTest::newRow(row.name) << QString(typed) << (row.admitted ? QString(typed) : QString());
    }
    auto row = [](const char *name, const char16_t *typed, const char *kept) {
        QTest::newRow(name) << QString::fromUtf16(typed) << QString::fromLatin1(kept);
    };
    row("punctuation", u"-.,", "");
    row("digits and upper case", u"09AF", "09AF");
    row("lower case stays lower", u"1a2b", "1a2b");
    // The 1 replaces the selected text; G, the number sign, the blank and z are dropped one at a
    // time, and the 2 and 3 between them still arrive, which gives 123.
    row("refused among admitted", u"1G#2 z3", "123");
}

// Over a selected text, a refused character neither replaces the selection
// nor raises the change handling.
void tst_ColourFields::typedCharactersAreFiltered()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);

    ColourField *f = m_form->Text4;
    focusInto(f);
    QTest::keySequence(f, QKeySequence::SelectAll);
    // Connected only after the selection is made, so it counts just the changes that typing
    // causes.
    QSignalSpy changed(f, &QLineEdit::textChanged);
    typeText(f, typed);
    // Colour 2's field starts as FFFFFF and is fully selected here. A refused key must leave both
    // the text and the selection as they were, because a lost selection would make the next
    // admitted key insert instead of replace.
    if (kept.isEmpty()) {
        QCOMPARE(f->text(), QStringLiteral("FFFFFF"));
        QCOMPARE(f->selectedText(), QStringLiteral("FFFFFF"));
        QCOMPARE(changed.size(), 0);
    } else {
        QCOMPARE(f->text(), kept);
    }
    // No row gets as far as six characters, so the colour must still be the white it started with,
    // even where the text was replaced.
    QCOMPARE(stateColour(f), QColor(Qt::white));
}

void tst_ColourFields::editingKeysPassUnfiltered_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("text");

    // The key string serves as row name and as input. QKeySequence splits it at the commas, and
    // the chords are sent in that order to a field holding 123456 with the cursor at its end.
    auto row = [](const char *keys, const char *text) {
        QTest::newRow(keys) << QKeySequence(QString::fromLatin1(keys)) << QString::fromLatin1(text);
    };
    row("Backspace", "12345");
    // Two steps left put the cursor between 4 and 5, so Backspace takes the 4 and leaves 12356.
    row("Left, Left, Backspace", "12356");
    row("Home, Delete", "23456");
    row("Home, Shift+End, Delete", "");
    row("Ctrl+A, Backspace", "");
    // The undo brings back just the deleted 6; the typing before it stays.
    row("Backspace, Ctrl+Z", "123456");
    // Return, Enter and Esc must neither change the text nor move the focus, which the test
    // compares after every row.
    row("Return", "123456");
    row("Enter", "123456");
    row("Esc", "123456");
}

void tst_ColourFields::editingKeysPassUnfiltered()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, text);

    ColourField *f = m_form->Text4;
    replaceText(f, QStringLiteral("123456"));
    QTest::keySequence(f, keys);
    QCOMPARE(f->text(), text);
    QCOMPARE(QApplication::focusWidget(), f);
}

void tst_ColourFields::colourMovesAtTheSixthCharacter()
{
    ColourField *f = m_form->Text4;
    // Three characters, and then five, are no colour yet, so state and swatch stay white; the
    // sixth completes 12 34 56, which is 18, 52, 86 in decimal.
    replaceText(f, QStringLiteral("123"));
    QCOMPARE(stateColour(f), QColor(Qt::white));
    QCOMPARE(swatchColour(m_form->Label6), QColor(Qt::white));

    typeText(f, QStringLiteral("45"));
    QCOMPARE(stateColour(f), QColor(Qt::white));
    typeText(f, QStringLiteral("6"));
    QCOMPARE(f->text(), QStringLiteral("123456"));
    QCOMPARE(stateColour(f), QColor(18, 52, 86));
    QCOMPARE(swatchColour(m_form->Label6), QColor(18, 52, 86));

    // A seventh digit keeps the colour; so does deleting back to five.
    typeText(f, QStringLiteral("7"));
    // The text is now 1234567. Seven characters are not read, so the last colour read stays in
    // force.
    QCOMPARE(stateColour(f), QColor(18, 52, 86));
    QTest::keyClick(f, Qt::Key_Backspace);
    // The first Backspace goes back to 123456, which reads the same colour again; the second
    // leaves five characters, which are not read.
    QTest::keyClick(f, Qt::Key_Backspace);
    QCOMPARE(f->text(), QStringLiteral("12345"));
    QCOMPARE(stateColour(f), QColor(18, 52, 86));
    // Deleting a character of a seven-character text leaves six, read at once.
    typeText(f, QStringLiteral("e9"));
    // The e made the text 12345e and was read at once, its last pair 5e being 94; the 9 then made
    // seven characters and changed nothing.
    QCOMPARE(stateColour(f), QColor(18, 52, 94));
    QTest::keyClick(f, Qt::Key_Home);
    QTest::keyClick(f, Qt::Key_Delete);
    QCOMPARE(f->text(), QStringLiteral("2345e9"));
    // Taking the leading 1 off 12345e9 shifts every pair: 23, 45 and e9 are 35, 69 and 233. The
    // reading goes by the length of the text, whether a key added a character or removed one.
    QCOMPARE(stateColour(f), QColor(35, 69, 233));
    QCOMPARE(swatchColour(m_form->Label6), QColor(35, 69, 233));
    // The other colour never moves.
    QCOMPARE(stateColour(m_form->Text3), QColor(Qt::black));
}

void tst_ColourFields::leavingCompletesTheText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QColor>("whileTyping");
    QTest::addColumn<QString>("cleaned");
    QTest::addColumn<QColor>("afterLeaving");

    // The clean-up's table, of the texts that the key filter lets through,
    // in the two fields by turns. A sixth digit typed reads the colour, which
    // a seventh keeps; the field's colour is the text's once it is left.
    bool first = true;
    // The table also has texts that cannot be typed. They are skipped because replaceText() would
    // fail on a refused character. An empty text passes the all_of check and stays in, as the case
    // of a field left empty.
    for (const CleanUpRow &row : CleanUpRows) {
        const QString typed = QString::fromUtf16(row.text);
        const auto hexadecimal = [](QChar c) { return u"0123456789ABCDEFabcdef"_s.contains(c); };
        if (!std::all_of(typed.begin(), typed.end(), hexadecimal))
            continue;
        const QString name = first ? QStringLiteral("Text3") : QStringLiteral("Text4");
        const QColor before = first ? QColor(Qt::black) : QColor(Qt::white);
        // Typed one by one, the first six digits pass through the reading and later ones do not:
        // 1234567 would show 123456 while typing. With fewer than six, the field keeps the colour
        // it started with.
        const QColor whileTyping = typed.size() >= 6 ? QColor(u'#' + typed.left(6)) : before;
        const QString cleaned = QString::fromLatin1(row.cleaned);
        QTest::newRow(row.name) << name << typed << whileTyping << cleaned
                                << QColor(u'#' + cleaned);
        // Flipped only for rows that are added, so skipped rows do not disturb the alternation
        // between the fields.
        first = !first;
    }
}

void tst_ColourFields::leavingCompletesTheText()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(QColor, whileTyping);
    QFETCH(QString, cleaned);
    QFETCH(QColor, afterLeaving);

    ColourField *f = field(name);
    replaceText(f, typed);
    QCOMPARE(stateColour(f), whileTyping);
    // Started after the typing, so it sees only what leaving the field does to the text.
    QSignalSpy changed(f, &QLineEdit::textChanged);
    QTest::keyClick(f, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != f);
    QCOMPARE(f->text(), cleaned);
    QCOMPARE(stateColour(f), afterLeaving);
    QCOMPARE(swatchColour(swatchOf(f)), afterLeaving);
    // The clean-up may write the text once at most, and not at all when the text is already clean.
    // The comparison minds case, so a lower-case text counts as one change.
    QCOMPARE(changed.size(), typed == cleaned ? 0 : 1);
}

// The names in the rows are object names, looked up on the form by the test. Together the key rows
// fix the tab order Command1, Text3, Text4, Text1.
void tst_ColourFields::waysOfLeaving_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("way"); // a key, or the control clicked
    QTest::addColumn<QString>("next");

    QTest::newRow("Tab from Text3") << "Text3"
                                    << "Tab"
                                    << "Text4";
    QTest::newRow("Shift+Tab from Text3") << "Text3"
                                          << "Backtab"
                                          << "Command1";
    QTest::newRow("Tab from Text4") << "Text4"
                                    << "Tab"
                                    << "Text1";
    QTest::newRow("Shift+Tab from Text4") << "Text4"
                                          << "Backtab"
                                          << "Text3";
    QTest::newRow("click on Text1") << "Text3"
                                    << "Text1"
                                    << "Text1";
    QTest::newRow("click on Text2") << "Text4"
                                    << "Text2"
                                    << "Text2";
    QTest::newRow("click on the other field") << "Text3"
                                              << "Text4"
                                              << "Text4";
    QTest::newRow("click back on Text3") << "Text4"
                                         << "Text3"
                                         << "Text3";
}

void tst_ColourFields::waysOfLeaving()
{
    QFETCH(QString, name);
    QFETCH(QString, way);
    QFETCH(QString, next);

    ColourField *f = field(name);
    replaceText(f, QStringLiteral("12"));
    if (way == QLatin1String("Tab")) {
        QTest::keyClick(f, Qt::Key_Tab);
    } else if (way == QLatin1String("Backtab")) {
        // Shift+Tab is sent as Tab with the Shift modifier; Backtab is only the row's word for it.
        QTest::keyClick(f, Qt::Key_Tab, Qt::ShiftModifier);
    } else {
        auto *target = m_form->findChild<QWidget *>(way);
        // In a plain text edit the viewport is the widget that receives mouse events, so the click
        // goes there; the focus is still expected on the box itself.
        QWidget *surface = qobject_cast<QPlainTextEdit *>(target)
                               ? static_cast<QPlainTextEdit *>(target)->viewport()
                               : target;
        QTest::mouseClick(surface, Qt::LeftButton);
    }
    QCOMPARE(QApplication::focusWidget(), m_form->findChild<QWidget *>(next));
    // The two digits are filled up with zeros on the right: 12 becomes 120000, and red is 0x12, or
    // 18.
    QCOMPARE(f->text(), QStringLiteral("120000"));
    QCOMPARE(stateColour(f), QColor(18, 0, 0));
    QCOMPARE(swatchColour(swatchOf(f)), QColor(18, 0, 0));
}

void tst_ColourFields::focusTakenWithoutLeaving_data()
{
    QTest::addColumn<QString>("way");

    // Each value picks a branch in the test. The last branch there is a plain else, so an unknown
    // word would run as the cleared case.
    QTest::newRow("menu opened with the mouse") << "menu";
    QTest::newRow("menu bar through Alt") << "alt";
    QTest::newRow("context menu") << "context";
    QTest::newRow("another window") << "window";
    QTest::newRow("modal dialog") << "dialog";
    QTest::newRow("swatch click") << "swatch";
    QTest::newRow("caption click") << "caption";
    QTest::newRow("background click") << "background";
    QTest::newRow("focus cleared, to no control") << "cleared";
}

// The field keeps its unfinished text through all of these, and the focus
// comes back to it; only a real leaving afterwards cleans it up.
void tst_ColourFields::focusTakenWithoutLeaving()
{
    QFETCH(QString, way);

    ColourField *f = m_form->Text3;
    replaceText(f, QStringLiteral("12"));
    // Counts from the finished 12 onwards; it must still be at zero when the focus is back.
    QSignalSpy changed(f, &QLineEdit::textChanged);

    if (way == QLatin1String("menu")) {
        QMenuBar *bar = m_form->menuBar();
        // The titles of a menu bar are not widgets of their own, so the click is aimed at the
        // rectangle the bar gives for the File action.
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(m_form->FileMenu->menuAction()).center());
        QTRY_VERIFY(m_form->FileMenu->isVisible());
        QCOMPARE(f->text(), QStringLiteral("12"));
        QTest::keyClick(m_form->FileMenu, Qt::Key_Escape);
        QTRY_VERIFY(!m_form->FileMenu->isVisible());
        if (QApplication::focusWidget() == bar) // some styles keep the bar in keyboard mode
            QTest::keyClick(bar, Qt::Key_Escape);
    } else if (way == QLatin1String("alt")) {
        QMenuBar *bar = m_form->menuBar();
        QTest::keyClick(f, Qt::Key_Alt);
        // Whether Alt moves the focus to the menu bar is up to the style. Without that there is no
        // loss of focus to test, so the row is skipped.
        if (!bar->hasFocus())
            QSKIP("the style does not navigate the menu bar with Alt");
        QCOMPARE(f->text(), QStringLiteral("12"));
        QTest::keyClick(bar, Qt::Key_Escape);
    } else if (way == QLatin1String("context")) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, f->rect().center(),
                                f->mapToGlobal(f->rect().center()));
        // The lines below run while the menu is open, so this relies on the field opening it
        // without waiting for it to close.
        QApplication::sendEvent(f, &event);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QCOMPARE(f->text(), QStringLiteral("12"));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
    } else if (way == QLatin1String("window")) {
        QWidget other;
        other.setWindowTitle(QStringLiteral("other"));
        auto *box = new QPlainTextEdit(&other);
        // The window is not shown yet; the box is remembered as its focus widget and gets the
        // focus once the window becomes active.
        box->setFocus();
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTRY_COMPARE(QApplication::focusWidget(), box);
        QCOMPARE(f->text(), QStringLiteral("12"));
        // The activation is handed back while the other window still exists, so the return of the
        // focus does not depend on that window being destroyed.
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    } else if (way == QLatin1String("dialog")) {
        QDialog dialog(m_form.get());
        auto *edit = new QLineEdit(&dialog);
        edit->setFocus();
        QString textInside;
        // The second lambda acts while exec() is blocking. A failed check in it leaves only the
        // lambda, so the text is carried out and compared afterwards; had the lambda stopped
        // early, the text would be empty and fail there.
        QVERIFY(actOnModalDialog<QDialog>([&] { dialog.exec(); },
                                          [&](QDialog *shown) {
                                              QCOMPARE(shown, &dialog);
                                              QTRY_COMPARE(QApplication::focusWidget(), edit);
                                              textInside = f->text();
                                              shown->accept();
                                          }));
        QCOMPARE(textInside, QStringLiteral("12"));
        reactivate(m_form.get());
    } else if (way == QLatin1String("swatch")) {
        // The answer is queued first because the click opens the chooser and does not return until
        // it has been answered.
        m_form->dialog().answerCancel();
        QTest::mouseClick(m_form->Label5, Qt::LeftButton);
        QCOMPARE(m_form->dialog().shown.size(), 1);
    } else if (way == QLatin1String("caption")) {
        QTest::mouseClick(m_form->Label4, Qt::LeftButton);
    } else if (way == QLatin1String("background")) {
        QTest::mouseClick(m_form->clientArea(), Qt::LeftButton, {}, QPoint(5, 5));
    } else {
        // Here the focus goes to no widget at all, which is not a move to another control, so the
        // field must not be completed.
        f->clearFocus();
        QCOMPARE(QApplication::focusWidget(), nullptr);
        QCOMPARE(f->text(), QStringLiteral("12"));
        f->setFocus();
    }

    QTRY_COMPARE(QApplication::focusWidget(), f);
    QCOMPARE(f->text(), QStringLiteral("12"));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(stateColour(f), QColor(Qt::black));

    // Shows that the interruption did not use up the clean-up: the first real leaving still turns
    // 12 into 120000.
    QTest::keyClick(f, Qt::Key_Tab);
    QCOMPARE(f->text(), QStringLiteral("120000"));
    QCOMPARE(stateColour(f), QColor(18, 0, 0));
}

void tst_ColourFields::pastedTextPassesUntilLeaving_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QColor>("whilePasted");
    QTest::addColumn<QString>("cleaned");
    QTest::addColumn<QColor>("afterLeaving");

    // The key filter does not stop a paste, so such texts do reach the field. This one has seven
    // characters, is not read, and leaves the field white until the clean-up drops the number
    // sign.
    QTest::newRow("number sign, seven characters")
        << "#FF8000" << QColor(Qt::white) << "FF8000" << QColor(255, 128, 0);
    QTest::newRow("blanks, eight characters")
        << "12 34 56" << QColor(Qt::white) << "123456" << QColor(18, 52, 86);
    // Length alone decides whether a text is read. Six characters are read in pairs, and a pair
    // without any digit counts as 0.
    QTest::newRow("six non-digits read black")
        << "GHIJKL" << QColor(Qt::black) << "000000" << QColor(Qt::black);
    // While pasted, the pairs are 1G, 00 and 00, and 1G reads as 1. The clean-up drops the G first
    // and then fills 10000 up to 100000, so red becomes 0x10, or 16.
    QTest::newRow("letter inside a pair")
        << "1G0000" << QColor(1, 0, 0) << "100000" << QColor(16, 0, 0);
    // The pairs blank-1, blank-2 and blank-3 read as 1, 2 and 3. Without the blanks the text is
    // 123, filled up to 123000, whose pairs 12, 30 and 00 are 18, 48 and 0.
    QTest::newRow("blanks inside pairs")
        << " 1 2 3" << QColor(1, 2, 3) << "123000" << QColor(18, 48, 0);
}

// Pasted through Ctrl+V over the selected text of colour 2's field.
void tst_ColourFields::pastedTextPassesUntilLeaving()
{
    QFETCH(QString, pasted);
    QFETCH(QColor, whilePasted);
    QFETCH(QString, cleaned);
    QFETCH(QColor, afterLeaving);

    QGuiApplication::clipboard()->setText(pasted);
    ColourField *f = m_form->Text4;
    focusInto(f);
    QTest::keySequence(f, QKeySequence(QStringLiteral("Ctrl+A")));
    QTest::keySequence(f, QKeySequence(QStringLiteral("Ctrl+V")));
    // The text must arrive unaltered, number sign, blanks and letters included; tidying it belongs
    // to leaving the field.
    QCOMPARE(f->text(), pasted);
    QCOMPARE(stateColour(f), whilePasted);
    QCOMPARE(swatchColour(m_form->Label6), whilePasted);

    QTest::keyClick(f, Qt::Key_Tab);
    QCOMPARE(f->text(), cleaned);
    QCOMPARE(stateColour(f), afterLeaving);
    QCOMPARE(swatchColour(m_form->Label6), afterLeaving);
}

void tst_ColourFields::pasteThroughTheContextMenu()
{
    QGuiApplication::clipboard()->setText(QStringLiteral("#ff8000"));
    ColourField *f = m_form->Text4;
    // Deleting everything keeps the colour, which is why white is still expected after the paste.
    replaceText(f, QString());

    QContextMenuEvent event(QContextMenuEvent::Mouse, f->rect().center(),
                            f->mapToGlobal(f->rect().center()));
    QApplication::sendEvent(f, &event);
    QTRY_VERIFY(QApplication::activePopupWidget());
    // Found by its shortcut, whatever the language of its caption.
    const QString pasteKeys =
        u'\t' + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    QAction *paste = nullptr;
    for (QAction *a : QApplication::activePopupWidget()->actions()) {
        // The menu puts the shortcut behind the caption, after a tab character. If no item
        // matches, the pointer stays null and the check below stops the test.
        if (a->text().endsWith(pasteKeys))
            paste = a;
    }
    QVERIFY(paste);
    QVERIFY(paste->isEnabled());
    paste->trigger();
    // Triggering an action from code does not close the menu it is in, and the focus returns to
    // the field only once the popup is gone.
    QApplication::activePopupWidget()->close();
    QTRY_COMPARE(QApplication::focusWidget(), f);

    QCOMPARE(f->text(), QStringLiteral("#ff8000"));
    // With its number sign the text has seven characters, so it is not read until Shift+Tab leaves
    // the field.
    QCOMPARE(stateColour(f), QColor(Qt::white));
    QTest::keyClick(f, Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(f->text(), QStringLiteral("FF8000"));
    QCOMPARE(stateColour(f), QColor(255, 128, 0));
}

void tst_ColourFields::pasteIsHeldToWhatTheFieldReads_data()
{
    QTest::addColumn<QString>("before"); // the field's text, the cursor at its end
    QTest::addColumn<QString>("pasted");

    // The design's cases, whole.
    for (const char *pasted : {"#FF8000", "12 34 56", "GHIJKL", "1G0000", " 1 2 3"})
        QTest::addRow("%s", pasted) << QString() << QString::fromLatin1(pasted);
    QTest::newRow("seven digits") << QString() << u"1234567"_s;
    QTest::newRow("a letter after six digits") << QString() << u"123456G"_s;
    QTest::newRow("digits after a hundred letters") << QString() << QString(100, u'G') + u"12"_s;
    QTest::newRow("blanks before a colour") << QString() << QString(70, u' ') + u"ABCDEF"_s;
    // The digits lie on both sides of a long run of letters, so neither the start nor the end of
    // the paste alone holds the six that count.
    QTest::newRow("letters between digits")
        << QString() << u"abc"_s + QString(100, u'x') + u"def1234"_s;
    // These rows paste ten million characters each, and the field still may take no more than 71
    // of them.
    QTest::newRow("10 MB of digits") << QString() << QString(10'000'000, u'F');
    QTest::newRow("10 MB of letters") << QString() << QString(10'000'000, u'G');
    // The two digits already in the field count towards the six, so the whole text cleans up to
    // 12FFFF although the paste alone would give FFFFFF.
    QTest::newRow("10 MB of digits after 12") << u"12"_s << QString(10'000'000, u'F');
    // The whole is 1234 56, seven characters with the blank, so it is not read at once; leaving
    // gives 123456.
    QTest::newRow("the rest of a colour after 12") << u"12"_s << u"34 56"_s;
    QTest::newRow("six digits after 12") << u"12"_s << u"345678"_s;
}

// Whatever is pasted, the field keeps what it can read of it (never more
// than 71 characters of a paste), and its colour while the focus stays, and
// its text and colour once it leaves, are the ones the whole text gives.
void tst_ColourFields::pasteIsHeldToWhatTheFieldReads()
{
    QFETCH(QString, before);
    QFETCH(QString, pasted);

    ColourField *f = m_form->Text4;
    replaceText(f, before);
    // Moves the cursor to the end without selecting, so the paste is appended to the text already
    // there.
    f->end(false);
    const QColor white(Qt::white);
    QCOMPARE(stateColour(f), white);
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keySequence(f, QKeySequence::Paste);

    // The expected values come from the full text, which the field never holds. This is the rule
    // for the shortening: neither the reading now nor the clean-up later may differ from what the
    // uncut text would give.
    const QString whole = before + pasted;
    QCOMPARE(f->text(), before + ColourField::heldPaste(pasted));
    QVERIFY(f->text().size() <= before.size() + std::min<qsizetype>(pasted.size(), 71));
    const std::optional<ColourComponents> read = readColourText(whole);
    // Without a readable colour the field keeps its old one, and that is white, since the text
    // before the paste has two digits at most.
    const QColor whilePasted = read ? toQColor(*read) : white;
    QCOMPARE(stateColour(f), whilePasted);
    QCOMPARE(swatchColour(m_form->Label6), whilePasted);

    QTest::keyClick(f, Qt::Key_Tab);
    const QString cleaned = cleanColourText(whole);
    QCOMPARE(f->text(), cleaned);
    // The result is dereferenced without a test, which relies on the clean-up giving a readable
    // six-digit text for every input, even one of letters only.
    QCOMPARE(stateColour(f), toQColor(*readColourText(cleaned)));
}

void tst_ColourFields::everyWayOfPastingIsHeld_data()
{
    QTest::addColumn<QString>("how");
    // Each string is both row name and the value that picks a branch in the test. They are read as
    // UTF-8 because one of them is the caption of the Edit menu.
    for (const char *how :
         {"Ctrl+V", "Shift+Insert", "context menu", "編集", "Alt+E P", "middle button", "drop"})
        QTest::newRow(how) << QString::fromUtf8(how);
}

// The same hold, however the text arrives: over the selected 000000 of
// colour 1, as typing there would replace it.
void tst_ColourFields::everyWayOfPastingIsHeld()
{
    QFETCH(QString, how);

    ColourField *f = m_form->Text3;
    const QString pasted = u"#ff8000 "_s + QString(100'000, u'0');
    const QString held = ColourField::heldPaste(pasted);
    // Of more than 100000 characters eight remain. Eight characters are not read as a colour, just
    // as the whole text would not be, and they contain all six digits that the clean-up needs.
    QCOMPARE(held, u"#ff8000 "_s);
    focusInto(f);
    f->selectAll();
    if (how == u"middle button") {
        // The separate selection clipboard that the middle button pastes from exists on some
        // platforms only, X11 among them.
        if (!QGuiApplication::clipboard()->supportsSelection())
            QSKIP("no selection to paste on this platform");
        QGuiApplication::clipboard()->setText(pasted, QClipboard::Selection);
        // A middle click inserts at the cursor and does not replace the selected text, so the
        // field is emptied to reach the same result as the other ways. The drop below needs this
        // for the same reason.
        f->clear();
        QTest::mouseClick(f, Qt::MiddleButton, {}, f->rect().center());
    } else if (how == u"drop") {
        f->clear();
        QMimeData data;
        data.setText(pasted);
        const QPoint at = f->rect().center();
        // The events are sent in the order of a real drag: enter, move, drop. They hold only a
        // pointer to the data, which therefore has to outlive all three.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(f, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(f, &move);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(f, &drop);
        // Shows that the field itself took the drop, before its text is looked at.
        QVERIFY(drop.isAccepted());
    } else {
        QGuiApplication::clipboard()->setText(pasted);
        if (how == u"Ctrl+V") {
            QTest::keySequence(f, QKeySequence(u"Ctrl+V"_s));
        } else if (how == u"Shift+Insert") {
            QTest::keySequence(f, QKeySequence(u"Shift+Ins"_s));
        } else if (how == u"編集") {
            // Triggers the menu's action directly, without opening the menu; the next branch
            // reaches it through the menu with the keyboard.
            m_form->EditPaste->trigger();
        } else if (how == u"Alt+E P") {
            QTest::keyClick(f, Qt::Key_E, Qt::AltModifier);
            QTRY_VERIFY(m_form->MenuEdit->isVisible());
            QTest::keyClick(m_form->MenuEdit, Qt::Key_P);
            QTRY_VERIFY(!m_form->MenuEdit->isVisible());
        } else {
            QContextMenuEvent event(QContextMenuEvent::Mouse, f->rect().center(),
                                    f->mapToGlobal(f->rect().center()));
            QApplication::sendEvent(f, &event);
            QTRY_VERIFY(QApplication::activePopupWidget());
            QAction *paste = nullptr;
            // Found by its shortcut, whatever the language of its caption.
            const QString pasteKeys =
                u'\t' + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
            for (QAction *a : QApplication::activePopupWidget()->actions()) {
                if (a->text().endsWith(pasteKeys))
                    paste = a;
            }
            QVERIFY(paste);
            paste->trigger();
            QApplication::activePopupWidget()->close();
        }
    }
    QTRY_COMPARE(QApplication::focusWidget(), f);
    // All ways must end in the same held text, so a way that bypassed the shortening would show up
    // here with the full paste.
    QCOMPARE(f->text(), held);
    QTest::keyClick(f, Qt::Key_Tab);
    QCOMPARE(f->text(), u"FF8000"_s);
    QCOMPARE(stateColour(f), QColor(255, 128, 0));
}

void tst_ColourFields::executeCompletesTheFieldFirst()
{
    setBoxText(m_form->Text1, QStringLiteral("ab"));
    replaceText(m_form->Text3, QStringLiteral("FF"));
    // Two things hang on this one click: the field is left, which turns FF into FF0000, and the
    // command runs. The completion has to come first.
    QTest::mouseClick(m_form->Command1, Qt::LeftButton);
    QCOMPARE(m_form->Text3->text(), QStringLiteral("FF0000"));
    QCOMPARE(stateColour(m_form->Text3), QColor(255, 0, 0));
    // With two letters, the first takes colour 1 and the last colour 2. Had the command read the
    // state before the clean-up, the first would still be black, 000000.
    QCOMPARE(boxText(m_form->Text2), QStringLiteral("<font color=#FF0000>a</font>"
                                                    "<font color=#FFFFFF>b</font>"));
}

void tst_ColourFields::inputMethodIsOff()
{
    // Asked the way the platform's input method asks the focus object.
    focusInto(m_form->Text1);
    // Asked of an ordinary text box first, to show that the query does reach the focus widget;
    // otherwise a false from the fields would prove nothing.
    QCOMPARE(QInputMethod::queryFocusObject(Qt::ImEnabled, {}).toBool(), true);
    // Text3 comes last so that it has the focus for the events sent below.
    for (ColourField *field : {m_form->Text4, m_form->Text3}) {
        focusInto(field);
        QCOMPARE(QInputMethod::queryFocusObject(Qt::ImEnabled, {}).toBool(), false);
        QInputMethodQueryEvent query(Qt::ImEnabled);
        QApplication::sendEvent(field, &query);
        QCOMPARE(query.value(Qt::ImEnabled).toBool(), false);
    }
    ColourField *f = m_form->Text3;

    // Whatever an input method sends anyway composes nothing into the field.
    QTest::keyClick(f, Qt::Key_End);
    // A preedit is text still being composed; this event commits nothing, so nothing may be added
    // to the field.
    QInputMethodEvent preedit(QStringLiteral("あか"), {});
    QApplication::sendEvent(f, &preedit);
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("赤"));
    QApplication::sendEvent(f, &composed);
    QInputMethodEvent fullWidth;
    // Full-width letters look like hexadecimal digits but are other characters, and they are
    // refused when committed.
    fullWidth.setCommitString(QStringLiteral("ＦＦ"));
    QApplication::sendEvent(f, &fullWidth);
    QCOMPARE(f->text(), QStringLiteral("000000"));
    QInputMethodEvent digits;
    // Committed text goes through the same filter as typed keys: plain digits are admitted and
    // land behind the six zeros, where the End key put the cursor.
    digits.setCommitString(QStringLiteral("1f"));
    QApplication::sendEvent(f, &digits);
    QCOMPARE(f->text(), QStringLiteral("0000001f"));
}

// The X server's own key events carry what the test library's do not: Ctrl
// chords arrive with control characters as text (Ctrl+A as 0x01), Delete
// with DEL, and the platform's key bindings claim Ctrl+U.
void tst_ColourFields::realKeyPressesThroughTheXServer()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs the X server");
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        QSKIP("xdotool is not installed");
    auto keys = [&](const QStringList &names) {
        // The call waits for the tool to finish, not for this program to handle the keys. They
        // arrive while the event loop runs, which is why the comparisons after it are the retrying
        // kind.
        QCOMPARE(QProcess::execute(xdotool, QStringList{QStringLiteral("key")} + names), 0);
    };

    ColourField *f = m_form->Text4;
    focusInto(f);
    // Ctrl+A selects FFFFFF and the 1 replaces it; g, the blank and the number sign are refused,
    // Return and Escape do nothing, and a and Shift+F are added, giving 1aF.
    keys({"ctrl+a", "1", "g", "a", "space", "numbersign", "Return", "Escape", "shift+f"});
    QTRY_COMPARE(f->text(), QStringLiteral("1aF"));
    // Home and Delete take the 1, End and BackSpace the F, and the undo puts the F back, so aF
    // remains.
    keys({"Home", "Delete", "End", "BackSpace", "ctrl+z"});
    QTRY_COMPARE(f->text(), QStringLiteral("aF"));
    QCOMPARE(m_form->dialog().shown.size(), 0);
    keys({"ctrl+u"});
    using Kind = FakeCommonDialog::Kind;
    // The help, not a cleared line.
    QTRY_COMPARE(m_form->dialog().kinds(), QList{Kind::Help});
    QCOMPARE(f->text(), QStringLiteral("aF"));
    keys({"alt+Down"}); // the chooser, which no answer queued cancels
    // The extra parentheses keep the comma between the braces from being taken as a separator of
    // macro arguments.
    QTRY_COMPARE(m_form->dialog().kinds(), (QList{Kind::Help, Kind::Color}));
    QCOMPARE(f->text(), QStringLiteral("aF"));
    QCOMPARE(QApplication::focusWidget(), f);

    QGuiApplication::clipboard()->setText(QStringLiteral("#ff8000"));
    keys({"ctrl+a", "ctrl+v"});
    QTRY_COMPARE(f->text(), QStringLiteral("#ff8000"));
    keys({"Tab"});
    QTRY_COMPARE(QApplication::focusWidget(), m_form->Text1);
    QCOMPARE(f->text(), QStringLiteral("FF8000"));
    QCOMPARE(stateColour(f), QColor(255, 128, 0));
}

void tst_ColourFields::windowShortcutsWinInsideTheFields_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QKeySequence>("keys");

    // Pairs of an action's object name and the keys expected to trigger it; the loops below
    // combine every pair with both fields.
    const char *actions[][2] = {{"FileRead", "Ctrl+R"},  {"FileSave", "Ctrl+S"},
                                {"SetMode", "Ctrl+M"},   {"HelpUsage", "Ctrl+U"},
                                {"HelpAbout", "Ctrl+G"}, {"MenuQuit", "Ctrl+Q"}};
    for (const auto &a : actions) {
        for (const char *name : {"Text3", "Text4"}) {
            QTest::addRow("%s from %s", a[0], name)
                << QString::fromLatin1(a[0]) << QString::fromLatin1(name)
                << QKeySequence(QString::fromLatin1(a[1]));
        }
    }
}

// On X11 a line edit claims Ctrl+U as "delete the line"; the window's
// command must run instead, and the field must keep its text.
void tst_ColourFields::windowShortcutsWinInsideTheFields()
{
    QFETCH(QString, action);
    QFETCH(QString, name);
    QFETCH(QKeySequence, keys);

    auto *item = m_form->findChild<QAction *>(action);
    QVERIFY(item);
    // This removes every receiver of the signal, so the spy must be created after it; the other
    // way round the spy would be disconnected too and count nothing.
    disconnect(item, &QAction::triggered, nullptr, nullptr); // some open modal windows
    QSignalSpy triggered(item, &QAction::triggered);

    ColourField *f = field(name);
    replaceText(f, QStringLiteral("12ab"));
    QTest::keySequence(f, keys);
    // Exactly once: the keys must reach the window's action, and must not be handled a second time
    // by the field.
    QCOMPARE(triggered.size(), 1);
    QCOMPARE(f->text(), QStringLiteral("12ab"));
    QCOMPARE(QApplication::focusWidget(), f);
}

void tst_ColourFields::pickerWritesTheColourText_data()
{
    QTest::addColumn<QString>("swatch");
    QTest::addColumn<QColor>("chosen");
    QTest::addColumn<QString>("text");

    QTest::newRow("orange for colour 1") << "Label5" << QColor(255, 128, 0) << "FF8000";
    QTest::newRow("white for colour 1") << "Label5" << QColor(Qt::white) << "FFFFFF";
    // Each component is written with two digits, so 10, 0 and 171 give 0A, 00 and AB and not a
    // shortened text.
    QTest::newRow("leading zeros") << "Label5" << QColor(10, 0, 171) << "0A00AB";
    QTest::newRow("black for colour 2") << "Label6" << QColor(Qt::black) << "000000";
    QTest::newRow("orange for colour 2") << "Label6" << QColor(255, 128, 0) << "FF8000";
    QTest::newRow("colour 2 as it is") << "Label6" << QColor(Qt::white) << "FFFFFF";
}

void tst_ColourFields::pickerWritesTheColourText()
{
    QFETCH(QString, swatch);
    QFETCH(QColor, chosen);
    QFETCH(QString, text);

    auto *label = m_form->findChild<ClickLabel *>(swatch);
    ColourField *f = label == m_form->Label5 ? m_form->Text3 : m_form->Text4;
    ColourField *other = f == m_form->Text3 ? m_form->Text4 : m_form->Text3;
    // Noted before the click, to show afterwards that picking for one field leaves the other
    // field's text and colour alone.
    const QString otherText = other->text();
    const QColor otherColour = stateColour(other);

    // Queued before the click, because the chooser takes its answer while the click is still being
    // handled.
    m_form->dialog().answerColor(chosen);
    QTest::mouseClick(label, Qt::LeftButton);

    QCOMPARE(m_form->dialog().kinds(), QList{FakeCommonDialog::Kind::Color});
    QCOMPARE(m_form->dialog().shown.at(0).Flags, 1);
    QCOMPARE(f->text(), text);
    QCOMPARE(stateColour(f), chosen);
    QCOMPARE(swatchColour(label), chosen);
    QCOMPARE(other->text(), otherText);
    QCOMPARE(stateColour(other), otherColour);
    QCOMPARE(QApplication::focusWidget(), m_form->Text1); // the swatch took no focus
}

void tst_ColourFields::pickingReplacesAnIncompleteText()
{
    ColourField *f = m_form->Text3;
    replaceText(f, QStringLiteral("12"));
    m_form->dialog().answerColor(QColor(255, 128, 0));
    QTest::mouseClick(m_form->Label5, Qt::LeftButton);
    QCOMPARE(f->text(), QStringLiteral("FF8000"));
    QCOMPARE(stateColour(f), QColor(255, 128, 0));
    QCOMPARE(swatchColour(m_form->Label5), QColor(255, 128, 0));
    QCOMPARE(QApplication::focusWidget(), f);
    // The picked text is already complete, so leaving the field must not bring back anything of
    // the replaced 12.
    QTest::keyClick(f, Qt::Key_Tab);
    QCOMPARE(f->text(), QStringLiteral("FF8000"));
    QCOMPARE(stateColour(f), QColor(255, 128, 0));
}

void tst_ColourFields::cancelledPickLeavesEverything()
{
    ColourField *f = m_form->Text4;
    replaceText(f, QStringLiteral("12"));
    // Begins after the 12 is typed, so even a cancel that wrote the same colour back through other
    // texts would be counted.
    QSignalSpy changed(f, &QLineEdit::textChanged);
    m_form->dialog().answerCancel();
    QTest::mouseClick(m_form->Label6, Qt::LeftButton);

    QCOMPARE(m_form->dialog().shown.size(), 1);
    QCOMPARE(f->text(), QStringLiteral("12"));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(stateColour(f), QColor(Qt::white));
    QCOMPARE(swatchColour(m_form->Label6), QColor(Qt::white));
    QCOMPARE(QApplication::focusWidget(), f);
    // Nothing else is shown, and the component keeps what the pick set.
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(w == m_form.get() || !w->isVisible(), qPrintable(w->objectName()));
    QCOMPARE(m_form->CommonDialog1->Flags, 1);
    // The cancelled chooser must not store a colour, or the next one would open on it.
    QCOMPARE(m_form->CommonDialog1->Color, 0);
}

// As with a button, a press taken off the swatch before its release is no click.
void tst_ColourFields::swatchReleasedOutsideOpensNothing()
{
    QLabel *swatch = m_form->Label6;
    QTest::mousePress(swatch, Qt::LeftButton, {}, swatch->rect().center());
    // The point lies five pixels beyond the right edge. The release still goes to the swatch, as
    // it does in real use, where the widget that was pressed keeps the mouse until the release.
    QTest::mouseRelease(swatch, Qt::LeftButton, {}, QPoint(swatch->width() + 5, 2));
    QCOMPARE(m_form->dialog().shown.size(), 0);
    // Back inside, the same gesture is a click.
    m_form->dialog().answerCancel();
    QTest::mousePress(swatch, Qt::LeftButton, {}, swatch->rect().center());
    QTest::mouseRelease(swatch, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(m_form->dialog().shown.size(), 1);
}

void tst_ColourFields::chooserOpensOnTheLastChosenColour()
{
    FakeCommonDialog &dialog = m_form->dialog();
    // Five clicks follow, each with its own answer queued just before it. The order matters, since
    // every chooser should open on the colour last accepted before it, from whichever swatch.
    dialog.answerColor(QColor(10, 20, 30));
    QTest::mouseClick(m_form->Label5, Qt::LeftButton);
    dialog.answerCancel();
    QTest::mouseClick(m_form->Label6, Qt::LeftButton);
    // Typing a colour does not move where the chooser opens.
    replaceText(m_form->Text4, QStringLiteral("123456"));
    dialog.answerCancel();
    QTest::mouseClick(m_form->Label6, Qt::LeftButton);
    dialog.answerColor(QColor(1, 2, 3));
    QTest::mouseClick(m_form->Label6, Qt::LeftButton);
    dialog.answerCancel();
    QTest::mouseClick(m_form->Label5, Qt::LeftButton);

    const auto &shown = dialog.shown;
    QCOMPARE(shown.size(), 5);
    // The first time: whatever the component's Color holds at start.
    QCOMPARE(shown.at(0).Color, 0);
    QCOMPARE(shown.at(0).initialColour, QColor(Qt::black));
    // The chooser for colour 2 opens on what was picked for colour 1: both swatches share one
    // component and its last colour.
    QCOMPARE(shown.at(1).initialColour, QColor(10, 20, 30));
    QCOMPARE(shown.at(2).initialColour, QColor(10, 20, 30));
    // Neither the two cancels nor the typed 123456 moved it; the pick of 1, 2, 3 is made in this
    // fourth chooser and shows only in the fifth.
    QCOMPARE(shown.at(3).initialColour, QColor(10, 20, 30));
    QCOMPARE(shown.at(4).initialColour, QColor(1, 2, 3));
    QCOMPARE(m_form->Text3->text(), QStringLiteral("0A141E"));
    QCOMPARE(m_form->Text4->text(), QStringLiteral("010203"));
}

void tst_ColourFields::chooserFromTheKeyboard_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("way");

    for (const char *name : {"Text3", "Text4"}) {
        QTest::addRow("Alt+Down in %s", name) << QString::fromLatin1(name) << "alt+down";
        QTest::addRow("context menu of %s", name) << QString::fromLatin1(name) << "menu";
    }
}

// Exactly what a click on the field's swatch does: the component's chooser,
// set up as for the click, and the colour written into the field.
void tst_ColourFields::chooserFromTheKeyboard()
{
    QFETCH(QString, name);
    QFETCH(QString, way);

    ColourField *f = field(name);
    ColourField *other = f == m_form->Text3 ? m_form->Text4 : m_form->Text3;
    const QString otherText = other->text();
    // An unfinished text shows that the chooser replaces it, and that opening the chooser from the
    // field does not count as leaving it.
    replaceText(f, QStringLiteral("12"));
    m_form->dialog().answerColor(QColor(255, 128, 0));

    if (way == QLatin1String("alt+down")) {
        QTest::keyClick(f, Qt::Key_Down, Qt::AltModifier);
    } else {
        // The menu opened from the keyboard's menu key, the item chosen with
        // the arrow keys: it is the last one.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, f->rect().center(),
                                f->mapToGlobal(f->rect().center()));
        QApplication::sendEvent(f, &event);
        QTRY_VERIFY(QApplication::activePopupWidget());
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(menu->actions().constLast()->text(), QStringLiteral("色の選択..."));
        // With no item active yet, the Up key wraps round to the last one, so a single press
        // reaches the chooser.
        QTest::keyClick(menu, Qt::Key_Up);
        QCOMPARE(menu->activeAction(), menu->actions().constLast());
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }

    QTRY_COMPARE(m_form->dialog().kinds(), QList{FakeCommonDialog::Kind::Color});
    QCOMPARE(m_form->dialog().shown.at(0).Flags, 1);
    QCOMPARE(f->text(), QStringLiteral("FF8000"));
    QCOMPARE(stateColour(f), QColor(255, 128, 0));
    QCOMPARE(swatchColour(swatchOf(f)), QColor(255, 128, 0));
    QCOMPARE(other->text(), otherText);
    // Unlike a pick with the mouse from elsewhere, this one starts inside the field, and the focus
    // must be back there when menu and chooser are closed.
    QTRY_COMPARE(QApplication::focusWidget(), f);
}

// The real component with Qt's colour dialog: accept, then cancel.
void tst_ColourFields::realColourDialogIsWiredUp()
{
    // A window of its own is built because the one from init() answers with the fake dialog. The
    // state is declared before the form, so it is destroyed after it.
    AppState state;
    Form1 form(state);
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.Text4->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form.Text4);
    QTest::keySequence(form.Text4, QKeySequence::SelectAll);
    // Text4 is left unfinished on purpose: a real dialog that takes the activation must not
    // trigger its clean-up.
    QTest::keyClicks(form.Text4, QStringLiteral("12"));

    QColor openedOn;
    // The first function opens the dialog and blocks until it closes; the second acts on the
    // dialog meanwhile. Values needed later are copied out through the captured variable.
    QVERIFY(actOnModalDialog<QColorDialog>([&] { QTest::mouseClick(form.Label5, Qt::LeftButton); },
                                           [&](QColorDialog *dialog) {
                                               openedOn = dialog->currentColor();
                                               dialog->setCurrentColor(QColor(10, 0, 171));
                                               dialog->accept();
                                           }));
    QCOMPARE(openedOn, QColor(Qt::black));
    QCOMPARE(form.Text3->text(), QStringLiteral("0A00AB"));
    // Read from the local state, since stateColour() looks at the state of the fixture's window.
    QCOMPARE(QColor(state.Color1Red, state.Color1Green, state.Color1Blue), QColor(10, 0, 171));
    QCOMPARE(swatchColour(form.Label5), QColor(10, 0, 171));
    // The component packs the colour into one number with red in the lowest byte and blue in the
    // third: 10 + 0 * 256 + 171 * 65536.
    QCOMPARE(form.CommonDialog1->Color, 10 + 65536 * 171);
    // The dialog took the focus and gave it back without cleaning Text4 up.
    reactivate(&form);
    QTRY_COMPARE(QApplication::focusWidget(), form.Text4);
    QCOMPARE(form.Text4->text(), QStringLiteral("12"));

    // Reset to an invalid colour, so that a value left over from the first dialog cannot satisfy
    // the comparison below.
    openedOn = QColor();
    QVERIFY(actOnModalDialog<QColorDialog>([&] { QTest::mouseClick(form.Label6, Qt::LeftButton); },
                                           [&](QColorDialog *dialog) {
                                               openedOn = dialog->currentColor();
                                               // A different colour is set before rejecting, to
                                               // show that a cancelled choice reaches neither the
                                               // field, the state, the swatch nor the component.
                                               dialog->setCurrentColor(QColor(Qt::red));
                                               dialog->reject();
                                           }));
    QCOMPARE(openedOn, QColor(10, 0, 171));
    QCOMPARE(form.Text4->text(), QStringLiteral("12"));
    QCOMPARE(QColor(state.Color2Red, state.Color2Green, state.Color2Blue), QColor(Qt::white));
    QCOMPARE(swatchColour(form.Label6), QColor(Qt::white));
    QCOMPARE(form.CommonDialog1->Color, 10 + 65536 * 171);
    reactivate(&form);
    QTRY_COMPARE(QApplication::focusWidget(), form.Text4);
}

// The class with Q_OBJECT is declared in this source file and not in a header, so its generated
// moc code has to be included after it, as the last line does.
QUORVANE_GUI_TEST_MAIN(tst_ColourFields)

#include "tst_colourfields.moc"
