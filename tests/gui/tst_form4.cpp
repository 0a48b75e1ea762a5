/*
 * Opens the save format dialog, works its widgets with mouse clicks and key presses, and compares
 * the result with the format in the shared state. The usual path is state in, dialog opened,
 * widgets used, one of the two buttons pressed, state compared; a second opening then shows what
 * was really kept. The state has to be set before the dialog is opened, since the widgets are
 * filled from it at that moment. Two tests near the end go through a main form instead, which runs
 * the dialog modally, and one of them follows the chosen format into the converted text.
 */
#include "dialogs/form4.h"
#include "gradient/appstate.h"
#include "guitest.h"
#include "modaldialog.h"
#include "testform1.h"
#include "ui/boxtext.h"
#include "ui/pushbutton.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace Qt::StringLiterals;

// QTest keeps the values of data columns by metatype, and both types are used as columns below.
// The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(SaveFormat)
Q_DECLARE_METATYPE(OutputForm)

// Found by QCOMPARE for the state's save format.
char *toString(const SaveFormat &f);
// QCOMPARE finds this by argument-dependent lookup, so it stays out of the anonymous namespace.
// The caller frees the returned string, which is why it comes from QTest::toString and not from a
// local buffer.
char *toString(const SaveFormat &f)
{
    // The two enums are cast and show as numbers, so a failed comparison has to be read against
    // their declarations.
    return QTest::toString(
        QStringLiteral("form %1, escape %2, merge %3, encoding %4, declare %5, short %6")
            .arg(int(f.Form))
            .arg(f.EscapeMarks)
            .arg(f.MergeColours)
            .arg(int(f.Encoding))
            .arg(f.DeclareEncoding)
            .arg(f.ShortColours));
}

namespace {

// A click on an option button or check box where its indicator is: one that
// is wider than its caption takes no click past the caption's end.
void click(QAbstractButton *button)
{
    // The point is in the button's own coordinates: a button 22 high is clicked at (8, 11), one 29
    // high at (8, 14).
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// Shortens the data rows and expected values. The short colours come last with a default, so rows
// that don't concern them can leave them out.
SaveFormat formatOf(OutputForm form, bool escape, bool merge, SaveEncoding encoding, bool declare,
                    bool shortColours = false)
{
    // Filled by position, so the order must follow the members of SaveFormat. Most of them are
    // bools: a swapped pair would still compile and only show as wrong values.
    return {form, escape, merge, encoding, declare, shortColours};
}

} // namespace

// The save format dialog through its real widgets: its look, its opening
// from the state, apply, cancel in every way, Enter, Tab, and the escape
// default that follows the form.
class tst_Form4 : public DialogTest
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot ending in _data first, then calls the slot of the same name once for
    // each row, so the two names must keep matching. A slot without such a partner runs once.
    void looksAsDesigned_data();
    void looksAsDesigned();
    void windowLooksAsTheModeDialog();
    void opensWithTheDesignsDefaults();
    void opensFromStateAndAppliesItBack_data();
    void opensFromStateAndAppliesItBack();
    void choosingAFormSetsItsEscapeDefault_data();
    void choosingAFormSetsItsEscapeDefault();
    void applyThroughTheWidgets();
    void cancelStoresNothing_data();
    void cancelStoresNothing();
    void enterPressesOnlyTheFocusedButton_data();
    void enterPressesOnlyTheFocusedButton();
    void tabOrder();
    void tabStopsAtTheChosenCodePage();
    void ctrlTOpensModalDialogBuiltAnew();
    void formTakesEffectAtNextConversion();
    void undeclaredPageNote();

private:
    // Called again within a test after the first dialog has closed, to see what the state hands to
    // the next one.
    Form4 *open() { return openDialog<Form4>(); }
};

// One row for each control, tagged with the object name by which the test looks it up; the last
// column is the object name of the expected parent.
void tst_Form4::looksAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place"); // in the dialog, twips / 15
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("parent");

    auto row = [](const char *name, QRect place, const char16_t *caption, const char *parent) {
        QTest::newRow(name) << QString::fromLatin1(name) << place << QString::fromUtf16(caption)
                            << QString::fromLatin1(parent);
    };
    // Places count from the dialog's corner even for controls inside a frame: Option1 at (28, 40)
    // lies at (14, 19) within Frame1, which starts at (14, 21).
    row("Frame1", QRect(14, 21, 200, 128), u"\u3000形式\u3000", "Form4");
    row("Option1", QRect(28, 40, 176, 22), u"HTML（font タグ）", "Frame1");
    row("Option2", QRect(28, 64, 176, 22), u"HTML5（span と style）", "Frame1");
    row("Option3", QRect(28, 88, 176, 22), u"BBCode", "Frame1");
    row("Option4", QRect(28, 112, 176, 22), u"Misskey（MFM）", "Frame1");
    row("Frame2", QRect(228, 21, 160, 128), u"\u3000文字コード（HTML）\u3000", "Form4");
    row("Option5", QRect(242, 40, 130, 22), u"UTF-8", "Frame2");
    row("Option6", QRect(242, 64, 130, 22), u"Shift_JIS", "Frame2");
    row("Check3", QRect(242, 98, 136, 29), u"文字コードを宣言する", "Frame2");
    row("Label1", QRect(242, 127, 144, 19), u"宣言しないとサーバー次第", "Frame2");
    row("Frame3", QRect(14, 163, 374, 93), u"\u3000その他\u3000", "Form4");
    row("Check1", QRect(28, 184, 176, 29), u"記号をエスケープする", "Frame3");
    row("Check2", QRect(242, 184, 136, 29), u"同じ色をまとめる", "Frame3");
    row("Check4", QRect(28, 213, 176, 29), u"短い色コード", "Frame3");
    row("Command1", QRect(85, 273, 92, 29), u"変更する", "Form4");
    row("Command2", QRect(225, 273, 92, 29), u"変更しない", "Form4");
}

void tst_Form4::looksAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    QFETCH(QString, parent);

    // A caption beside an indicator is as wide as it needs, at its design place.
    Form4 &d = *open();
    verifyDesignedControl(d, name, place, caption, parent);
    // A failed check inside the helper returns from the helper only. Without this test the lines
    // below would go on with a control already found wrong.
    if (QTest::currentTestFailed())
        return;
    // In the desktop's font.
    QCOMPARE(d.findChild<QWidget *>(name)->font(), QApplication::font());
}

void tst_Form4::windowLooksAsTheModeDialog()
{
    Form4 &d = *open();
    QCOMPARE(d.windowTitle(), u"保存形式"_s);
    verifyDesignedFrame(d, QSize(402, 316));
    if (QTest::currentTestFailed())
        return;

    // Both points below are given in their frame's coordinates and mapped to the dialog. (100,
    // 124) in Frame1 becomes (114, 145), under Option4, which ends at 134, and above the frame's
    // edge at 149. (300, 58) in Frame3 becomes (314, 221), below Check2, which ends at 213. A
    // control moved there would break the colour check.
    const QColor background(0xFF, 0xE0, 0xC0);
    const QImage picture = d.grab().toImage();
    // Inside the frames, between the controls, the dialog's background too.
    QCOMPARE(picture.pixelColor(d.Frame1->mapTo(&d, QPoint(100, 124))), background);
    QCOMPARE(picture.pixelColor(d.Frame3->mapTo(&d, QPoint(300, 58))), background);
}

void tst_Form4::opensWithTheDesignsDefaults()
{
    // No state is set first: the test relies on the fixture starting with a default-built Format.
    Form4 &d = *open();
    QVERIFY(d.Option1->isChecked());
    for (QRadioButton *o : {d.Option2, d.Option3, d.Option4})
        QVERIFY(!o->isChecked());
    QVERIFY(!d.Check1->isChecked());
    QVERIFY(!d.Check2->isChecked());
    QVERIFY(!d.Check4->isChecked());
    QVERIFY(d.Option5->isChecked());
    QVERIFY(!d.Option6->isChecked());
    QVERIFY(!d.Check3->isChecked());
    QVERIFY(d.Frame2->isEnabled());
    // The focus starts on the chosen form's option, which here is the first.
    QCOMPARE(QApplication::focusWidget(), d.Option1);
    QCOMPARE(d.chosenForm(), OutputForm::FontTags);

    // Applying at once keeps the design's defaults.
    QTest::mouseClick(d.Command1, Qt::LeftButton);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(m_state->Format, SaveFormat{});
}

void tst_Form4::opensFromStateAndAppliesItBack_data()
{
    QTest::addColumn<SaveFormat>("format");
    // Object name of the option that should hold the focus on opening, the one that belongs to the
    // row's form.
    QTest::addColumn<QString>("focus");

    QTest::newRow("defaults") << SaveFormat{} << u"Option1"_s;
    QTest::newRow("span, escaped, Shift_JIS declared")
        << formatOf(OutputForm::SpanStyles, true, false, SaveEncoding::ShiftJis, true)
        << u"Option2"_s;
    // BBCode escapes by default, so this row shows that opening takes the stored value and doesn't
    // put the form's default in its place.
    QTest::newRow("bbcode, escape turned off, merged")
        << formatOf(OutputForm::BBCode, false, true, SaveEncoding::Utf8, false) << u"Option3"_s;
    // The code page group is greyed for this form, yet Shift_JIS and the declaration must come
    // through apply unchanged.
    QTest::newRow("mfm, the HTML settings kept for later")
        << formatOf(OutputForm::Mfm, true, true, SaveEncoding::ShiftJis, true) << u"Option4"_s;
    QTest::newRow("font, escaped")
        << formatOf(OutputForm::FontTags, true, false, SaveEncoding::Utf8, false) << u"Option1"_s;
    QTest::newRow("font, short colours")
        << formatOf(OutputForm::FontTags, false, false, SaveEncoding::Utf8, false, true)
        << u"Option1"_s;
    QTest::newRow("mfm, merged in short colours")
        << formatOf(OutputForm::Mfm, true, true, SaveEncoding::Utf8, false, true) << u"Option4"_s;
}

void tst_Form4::opensFromStateAndAppliesItBack()
{
    QFETCH(SaveFormat, format);
    QFETCH(QString, focus);

    m_state->Format = format;
    m_state->StepCount = 7; // the dialog touches nothing else

    Form4 &d = *open();
    QCOMPARE(d.chosenForm(), format.Form);
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    QCOMPARE(d.Check1->isChecked(), format.EscapeMarks);
    QCOMPARE(d.Check2->isChecked(), format.MergeColours);
    QCOMPARE(d.Check4->isChecked(), format.ShortColours);
    QCOMPARE(d.Option6->isChecked(), format.Encoding == SaveEncoding::ShiftJis);
    QCOMPARE(d.Option5->isChecked(), format.Encoding == SaveEncoding::Utf8);
    QCOMPARE(d.Check3->isChecked(), format.DeclareEncoding);
    // The code page is the HTML forms' alone.
    QCOMPARE(d.Frame2->isEnabled(), isHtmlForm(format.Form));
    // Disabling a frame disables its children, so the option follows without a setting of its own.
    QCOMPARE(d.Option6->isEnabled(), isHtmlForm(format.Form));

    QTest::mouseClick(d.Command1, Qt::LeftButton);
    QVERIFY(!d.isVisible());
    // Compares the whole format, greyed controls included, so apply may not reset what the form
    // doesn't use.
    QCOMPARE(m_state->Format, format);
    QCOMPARE(m_state->StepCount, qint16(7));
}

void tst_Form4::choosingAFormSetsItsEscapeDefault_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<OutputForm>("form");
    // The escape default expected after choosing the form: off for the font form, on for the other
    // three.
    QTest::addColumn<bool>("escape");
    QTest::addColumn<bool>("html");

    QTest::newRow("HTML（font タグ）") << u"Option1"_s << OutputForm::FontTags << false << true;
    QTest::newRow("HTML5（span と style）")
        << u"Option2"_s << OutputForm::SpanStyles << true << true;
    QTest::newRow("BBCode") << u"Option3"_s << OutputForm::BBCode << true << false;
    QTest::newRow("Misskey（MFM）") << u"Option4"_s << OutputForm::Mfm << true << false;
}

// A form chosen sets the check box to that form's own default, whatever it
// showed; the user may change it after, and that is what is stored.
void tst_Form4::choosingAFormSetsItsEscapeDefault()
{
    QFETCH(QString, option);
    QFETCH(OutputForm, form);
    QFETCH(bool, escape);
    QFETCH(bool, html);

    // From a form other than the one chosen, with the box the other way.
    m_state->Format.Form = form == OutputForm::Mfm ? OutputForm::FontTags : OutputForm::Mfm;
    m_state->Format.EscapeMarks = !escape;
    Form4 *d = open();
    // The box must start out wrong, or the check after the click would pass even if choosing a
    // form did nothing. For the font form the dialog opens on Mfm with the box on, and the click
    // has to clear it.
    QCOMPARE(d->Check1->isChecked(), !escape);
    auto *button = d->findChild<QRadioButton *>(option);
    click(button);
    QVERIFY(button->isChecked());
    QCOMPARE(d->chosenForm(), form);
    QCOMPARE(d->Check1->isChecked(), escape);
    QCOMPARE(d->Frame2->isEnabled(), html);

    // Choosing the same form again changes nothing the user set.
    click(d->Check1);
    QCOMPARE(d->Check1->isChecked(), !escape);
    // A click on an option already chosen leaves it chosen, so the form hasn't changed and the
    // default must not be put back over the user's choice.
    click(button);
    QCOMPARE(d->Check1->isChecked(), !escape);
    QTest::mouseClick(d->Command1, Qt::LeftButton);
    QCOMPARE(m_state->Format.Form, form);
    QCOMPARE(m_state->Format.EscapeMarks, !escape);

    // The arrow keys choose within the group the same way.
    d = open();
    d->findChild<QRadioButton *>(option)->setFocus();
    // Mfm belongs to Option4, the last of the group, so its row goes up and the others go down;
    // either way there is a neighbour to move to.
    QTest::keyClick(QApplication::focusWidget(),
                    form == OutputForm::Mfm ? Qt::Key_Up : Qt::Key_Down);
    const OutputForm next = d->chosenForm();
    QVERIFY(next != form);
    // The expected values come from the form the key arrived at, not from the row, whose columns
    // describe the form just left.
    QCOMPARE(d->Check1->isChecked(), escapesByDefault(next));
    QCOMPARE(d->Frame2->isEnabled(), isHtmlForm(next));
}

void tst_Form4::applyThroughTheWidgets()
{
    Form4 *d = open();
    // Choosing the span form also turns the escape box on, which is why the format expected below
    // has escape set though Check1 is never clicked here.
    click(d->Option2);
    QVERIFY(d->Check1->isChecked());
    click(d->Option6);
    QVERIFY(!d->Option5->isChecked());
    click(d->Check3);
    click(d->Check2);
    click(d->Check4);
    QTest::mouseClick(d->Command1, Qt::LeftButton);
    QVERIFY(!d->isVisible());
    QCOMPARE(m_state->Format,
             formatOf(OutputForm::SpanStyles, true, true, SaveEncoding::ShiftJis, true, true));

    // Reopened: as applied. BBCode greys the code page and keeps it.
    d = open();
    QVERIFY(d->Option2->isChecked());
    QVERIFY(d->Option6->isChecked());
    // Moving to BBCode leaves the escape box on by that form's default; the click on Check1
    // further down clears it, and the one on Check4 clears the short colours. Merging, Shift_JIS
    // and the declaration are left alone and must be stored as they were.
    click(d->Option3);
    QVERIFY(!d->Option6->isEnabled());
    QVERIFY(!d->Check3->isEnabled());
    QVERIFY(d->Check4->isChecked());
    click(d->Check1);
    click(d->Check4);
    QTest::mouseClick(d->Command1, Qt::LeftButton);
    QCOMPARE(m_state->Format,
             formatOf(OutputForm::BBCode, false, true, SaveEncoding::ShiftJis, true));
}

void tst_Form4::cancelStoresNothing_data()
{
    // "button" and "close" name the way out; any other value is the object name of the control on
    // which Escape is pressed.
    QTest::addColumn<QString>("how");
    QTest::newRow("変更しない") << u"button"_s;
    QTest::newRow("close box") << u"close"_s;
    QTest::newRow("Escape on an option button") << u"Option3"_s;
    QTest::newRow("Escape on a check box") << u"Check2"_s;
}

void tst_Form4::cancelStoresNothing()
{
    QFETCH(QString, how);

    // Mfm with escape off differs both from the default format and from Mfm's own escape default,
    // so a cancel that reset anything would be noticed.
    const SaveFormat before =
        formatOf(OutputForm::Mfm, false, false, SaveEncoding::ShiftJis, false);
    m_state->Format = before;
    Form4 *d = open();
    // This one click makes two edits, the form and, through its default, the escape box. With the
    // two below, four settings differ from the stored ones before the cancel.
    click(d->Option3);
    click(d->Check2);
    click(d->Check4);
    QVERIFY(d->Check1->isChecked());

    verifyCancelled(*d, d->Command1, d->Command2, how);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_state->Format, before);

    d = open();
    QVERIFY(d->Option4->isChecked());
    QVERIFY(!d->Check1->isChecked());
    QVERIFY(!d->Check2->isChecked());
    QVERIFY(!d->Check4->isChecked());
}

void tst_Form4::enterPressesOnlyTheFocusedButton_data()
{
    // The shared helper has to supply the columns focus, keypad and result that the test fetches;
    // the names given here are controls that aren't push buttons.
    addEnterRows({"Option1", "Option5", "Check1", "Check3"});
}

void tst_Form4::enterPressesOnlyTheFocusedButton()
{
    QFETCH(QString, focus);
    QFETCH(bool, keypad);
    QFETCH(int, result);

    Form4 *d = open();
    // An edit left pending, so that the stored state tells apply from cancel: merging is off by
    // default and turns on only if the dialog is accepted.
    click(d->Check2);
    pressEnterOn(*d, focus, keypad);
    if (QTest::currentTestFailed())
        return;

    // A negative result stands for no button pressed: the dialog stays open, the edit stays in its
    // box and nothing is stored.
    if (result < 0) {
        QVERIFY(d->isVisible());
        QVERIFY(d->Check2->isChecked());
        QCOMPARE(m_state->Format, SaveFormat{});
        return;
    }
    QVERIFY(!d->isVisible());
    QCOMPARE(d->result(), result);
    QCOMPARE(m_state->Format.MergeColours, result == QDialog::Accepted);
}

void tst_Form4::tabOrder()
{
    // An HTML form keeps the code page group in the tab order, and the second option shows that
    // the focus goes to the chosen one, not to the first.
    m_state->Format.Form = OutputForm::SpanStyles;
    Form4 *d = open();
    QCOMPARE(QApplication::focusWidget(), d->Option2);
    // Tab stops at the chosen option of each group.
    const QList<QWidget *> order{d->Option5, d->Check3,   d->Check1,   d->Check2,
                                 d->Check4,  d->Command1, d->Command2, d->Option2};
    // Each Tab goes to whatever has the focus by then, so the loop walks the real chain; the
    // eighth brings it back to Option2. QTRY_COMPARE waits for a focus change that comes late.
    for (QWidget *expected : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), expected);
    }
    // With BBCode the code page's group is greyed and Tab passes it by.
    QTest::keyClick(d->Option2, Qt::Key_Down);
    QTRY_COMPARE(QApplication::focusWidget(), d->Option3);
    QVERIFY(d->Option3->isChecked());
    // Disabled widgets take no focus by Tab, so Option5 and Check3 drop out of the chain in both
    // directions.
    QTest::keyClick(d->Option3, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), d->Check1);
    QTest::keyClick(d->Check1, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_COMPARE(QApplication::focusWidget(), d->Option3);
}

// Opened on Shift_JIS, the second of its group: Tab from the form's group
// stops at it, not at UTF-8 before it.
void tst_Form4::tabStopsAtTheChosenCodePage()
{
    // An HTML form, as the code page group takes the focus only while it is enabled.
    m_state->Format.Form = OutputForm::FontTags;
    m_state->Format.Encoding = SaveEncoding::ShiftJis;
    Form4 *d = open();
    QCOMPARE(QApplication::focusWidget(), d->Option1);
    QTest::keyClick(d->Option1, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), d->Option6);
    QTest::keyClick(d->Option6, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), d->Check3);
}

void tst_Form4::ctrlTOpensModalDialogBuiltAnew()
{
    TestForm1 form(*m_state);
    // The shortcut is sent as key events and needs an active window to reach its action.
    QVERIFY(showActive(&form));
    QVERIFY(form.SetSave->isEnabled());

    // The first function doesn't return until the modal dialog has closed, so the second, which
    // runs while it is open, has to close it. What is checked afterwards comes from the record, as
    // the dialog itself is gone.
    const std::optional<ModalOpening> first =
        openModalDialog<Form4>([&] { QTest::keySequence(form.Text1, QKeySequence(u"Ctrl+T"_s)); },
                               [&](Form4 *d) {
                                   d->Option4->setChecked(true);
                                   QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                               });
    QVERIFY(first);
    QVERIFY(first->destroyed);
    QVERIFY(first->modal);
    QCOMPARE(first->owner, static_cast<QObject *>(&form));
    QCOMPARE(first->focus, u"Option1"_s);
    QCOMPARE(m_state->Format, SaveFormat{});

    // Starts as false, so that the check below passes only if the function ran and found the font
    // option chosen, not the Mfm option left by the cancelled opening.
    bool startedOnFont = false;
    QVERIFY(actOnModalDialog<Form4>([&] { form.SetSave->trigger(); },
                                    [&](Form4 *d) {
                                        startedOnFont = d->Option1->isChecked();
                                        click(d->Option3);
                                        QTest::mouseClick(d->Command1, Qt::LeftButton);
                                    }));
    QVERIFY(startedOnFont);
    QCOMPARE(m_state->Format.Form, OutputForm::BBCode);
    // Nobody clicked the escape box: it came on with the choice of BBCode.
    QVERIFY(m_state->Format.EscapeMarks);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

// The box keeps what the last 実行 wrote; the next 実行 writes the new form.
void tst_Form4::formTakesEffectAtNextConversion()
{
    TestForm1 form(*m_state);
    QVERIFY(showActive(&form));
    // Four characters take a colour and the line break takes none, so from black to white each
    // channel goes 0, 85, 170, 255: 00, 55, AA, FF.
    setBoxText(form.Text1, u"a[b\r\nc"_s);
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    const QString design = u"<font color=#000000>a</font><font color=#555555>[</font>"
                           "<font color=#AAAAAA>b</font><br>\r\n<font color=#FFFFFF>c</font>"_s;
    QCOMPARE(boxText(form.Text2), design);

    QVERIFY(
        actOnModalDialog<Form4>([&] { QTest::keySequence(form.Text1, QKeySequence(u"Ctrl+T"_s)); },
                                [](Form4 *d) {
                                    click(d->Option4);
                                    QTest::mouseClick(d->Command1, Qt::LeftButton);
                                }));
    // Applying the dialog alone must not rewrite the box.
    QCOMPARE(boxText(form.Text2), design);

    QTest::mouseClick(form.Command1, Qt::LeftButton);
    // Choosing Mfm turned escaping on, hence the plain tags around the bracket. The line break is
    // written bare here, without a br tag.
    QCOMPARE(boxText(form.Text2), u"$[fg.color=000000 a]$[fg.color=555555 <plain>[</plain>]"
                                  "$[fg.color=AAAAAA b]\r\n$[fg.color=FFFFFF c]"_s);

    // Per line, merged, the same colour: one function for the two lines.
    m_state->Color1Red = 255;
    // The first colour was black and the last white. Red 255 in the first, and green and blue 0 in
    // the last, make both FF0000, so the two lines can share one function.
    m_state->Color2Green = 0;
    m_state->Color2Blue = 0;
    m_state->Color2Red = 255;
    m_state->PerLine = -1;
    m_state->Format.MergeColours = true;
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    QCOMPARE(boxText(form.Text2), u"$[fg.color=FF0000 <plain>a[b\r\nc</plain>]\r\n"_s);

    // 短い色コード, applied through the dialog, for every form's colours.
    QVERIFY(actOnModalDialog<Form4>([&] { form.SetSave->trigger(); },
                                    [](Form4 *d) {
                                        click(d->Check4);
                                        QTest::mouseClick(d->Command1, Qt::LeftButton);
                                    }));
    QVERIFY(m_state->Format.ShortColours);
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    // FF0000 shortens to F00 because each channel is a doubled digit.
    QCOMPARE(boxText(form.Text2), u"$[fg.color=F00 <plain>a[b\r\nc</plain>]\r\n"_s);
    // Now from FF0000 to 0000FE over four characters. The second is AA0055 and shortens to A05;
    // the third is 5500A9 and the last 0000FE, and both keep six digits because A9 and FE aren't
    // doubled. The 254 is there to give such values. Escaping is still on, but the bracket is no
    // mark in HTML and comes out as it is.
    m_state->PerLine = 0;
    m_state->Color2Red = 0;
    m_state->Color2Blue = 254;
    m_state->Format.Form = OutputForm::FontTags;
    m_state->Format.MergeColours = false;
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    QCOMPARE(boxText(form.Text2),
             u"<font color=#F00>a</font><font color=#A05>[</font><font color=#5500A9>b</font>"
             "<br>\r\n<font color=#0000FE>c</font>"_s);
}

// Beside the declaration, what leaving it out means, greyed with it.
void tst_Form4::undeclaredPageNote()
{
    Form4 &d = *open();
    QVERIFY(d.Label1->isVisible());
    QVERIFY(d.Label1->toolTip().contains(u"サーバー"_s));
    // The accessible description carries the same text, so that a screen reader gives the note
    // with the check box.
    QCOMPARE(d.Check3->accessibleDescription(), d.Label1->toolTip());
    QVERIFY(d.Label1->isEnabled());
    d.Option3->click();
    QVERIFY(!d.Label1->isEnabled());
    // Read from the disabled colour group, the one a greyed label is drawn with.
    QCOMPARE(d.Label1->palette().color(QPalette::Disabled, QPalette::WindowText),
             QColor(0x80, 0x80, 0x80));
    d.Option1->click();
    QVERIFY(d.Label1->isEnabled());
    // The design's default stays: no declaration.
    QVERIFY(!d.Check3->isChecked());
}

// The test class is defined in this source file, so its moc output has to be included here, after
// the class.
QUORVANE_GUI_TEST_MAIN(tst_Form4)

#include "tst_form4.moc"
