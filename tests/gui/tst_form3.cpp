#include "app/startup.h"
#include "dialogs/form3.h"
#include "gradient/appstate.h"
#include "guitest.h"
#include "modaldialog.h"
#include "testform1.h"
#include "ui/boxtext.h"
#include "ui/filteredlineedit.h"
#include "ui/pushbutton.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <memory>

namespace {

// The three state values that the dialog edits, gathered so that a test can compare them in one
// step. In the expectations here a ticked fold-back box is stored as 1, the choice of per line as
// -1, and the opposite choices as 0.
struct Settings {
    qint16 FoldBack;
    qint16 StepCount;
    qint16 PerLine;
    // QCOMPARE needs an equality operator; the defaulted one compares the three fields in turn.
    bool operator==(const Settings &) const = default;
};

Settings settingsOf(const AppState &state)
{
    return {state.FoldBack, state.StepCount, state.PerLine};
}

// QCOMPARE finds this overload through the argument's namespace and prints its text when two
// Settings differ. The result is a heap array which Qt Test frees, so it has to come from
// QTest::toString and not from a local buffer.
char *toString(const Settings &s)
{
    return QTest::toString(QStringLiteral("FoldBack %1, StepCount %2, PerLine %3")
                               .arg(s.FoldBack)
                               .arg(s.StepCount)
                               .arg(s.PerLine));
}

// Builds one coloured piece of the expected conversion output: unit("808080", "b") gives <font
// color=#808080>b</font>. Both arguments go into a single arg call, so a percent sign in the
// content is not taken for a placeholder.
QString unit(const char *colour, const char *content)
{
    return QStringLiteral("<font color=#%1>%2</font>")
        .arg(QLatin1String(colour), QString::fromUtf8(content));
}

} // namespace

// Lets Settings travel in a QVariant, as a test data column requires. The macro specialises a
// global Qt template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Settings)

class tst_Form3 : public DialogTest
{
    Q_OBJECT

private slots:
    void looksAsDesigned_data();
    void looksAsDesigned();
    void windowLooksAsDesigned();
    void opensFromStateAndAppliesItBack_data();
    void opensFromStateAndAppliesItBack();
    void applyRoundTrip();
    void cancelStoresNothing_data();
    void cancelStoresNothing();
    void enterPressesOnlyTheFocusedButton_data();
    void enterPressesOnlyTheFocusedButton();
    void tabOrder();
    void tabStopsAtTheChosenUnit_data();
    void tabStopsAtTheChosenUnit();
    void keyFilter();
    void inputMethodIsOff();
    void stepTextOnApply_data();
    void stepTextOnApply();
    void pasteIsHeldToTheFieldsLimit_data();
    void pasteIsHeldToTheFieldsLimit();
    void ctrlMOpensModalDialogBuiltAnew();
    void settingsTakeEffectAtNextConversion();

private:
    // The tests call this again after a dialog has closed and take the new pointer, so that they
    // look at a dialog filled from the current state.
    Form3 *open() { return openDialog<Form3>(); }
};

void tst_Form3::looksAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QPoint>("at");       // a point of the control that its caption leaves free
    QTest::addColumn<bool>("background"); // whether the dialog's background shows there

    // A row without a sample point gets the null point (0, 0), and that switches the background
    // check off. The top left pixel of a control therefore cannot serve as a sample point.
    auto row = [](const char *name, QRect place, const char16_t *caption, const char *parent,
                  QPoint at = {}) {
        QTest::newRow(name) << QString::fromLatin1(name) << place << QString::fromUtf16(caption)
                            << QString::fromLatin1(parent) << at << !at.isNull();
    };
    // Design places in twips / 15, on the dialog: Text1 and Label1 inside
    // Frame2, the option buttons and the check box over their frames, whose
    // children they are, so that a screen reader names their groups. The step
    // field shows the state's 0, as every opening fills it.
    row("Frame1", QRect(14, 21, 134, 64), u"\u3000変換単位\u3000", "Form3", QPoint(128, 58));
    // Places are in dialog coordinates, sample points in the control's own: (68, 19) here is the
    // dialog's pixel (103, 54), near the lower right corner of the 71 by 22 button.
    row("Option1", QRect(35, 35, 71, 22), u"文字ごと", "Frame1", QPoint(68, 19));
    row("Option2", QRect(35, 56, 71, 22), u"行ごと", "Frame1", QPoint(68, 19));
    row("Frame2", QRect(168, 21, 127, 64), u"\u3000階調\u3000", "Form3", QPoint(121, 58));
    // No sample point, as for the two push buttons below: the background colour is not checked on
    // these three controls.
    row("Text1", QRect(189, 42, 50, 22), u" 0", "Frame2");
    row("Label1", QRect(245, 49, 43, 22), u"段階", "Frame2", QPoint(42, 20));
    row("Frame3", QRect(14, 105, 281, 64), u"\u3000その他\u3000", "Form3", QPoint(275, 58));
    row("Check1", QRect(35, 126, 190, 29), u"グラデーションを折り返す", "Frame3", QPoint(186, 25));
    row("Command1", QRect(35, 182, 92, 29), u"変更する", "Form3");
    row("Command2", QRect(189, 182, 85, 29), u"変更しない", "Form3");
}

void tst_Form3::looksAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    QFETCH(QString, parent);
    QFETCH(QPoint, at);
    QFETCH(bool, background);

    // A caption beside an indicator or on its own is as wide as it needs, at
    // its design place: "文字ごと" takes 2 pixels more in the desktop's font.
    Form3 &d = *open();
    verifyDesignedControl(d, name, place, caption, parent);
    if (QTest::currentTestFailed())
        return;
    if (background) {
        const auto *control = d.findChild<QWidget *>(name);
        const QColor designed(0xFF, 0xE0, 0xC0);
        QCOMPARE(control->palette().color(QPalette::Window), designed);
        QCOMPARE(d.grab().toImage().pixelColor(control->mapTo(&d, at)), designed);
    }
}

void tst_Form3::windowLooksAsDesigned()
{
    Form3 &d = *open();
    QCOMPARE(d.windowTitle(), QStringLiteral("変換モード設定画面"));
    for (QWidget *above : {static_cast<QWidget *>(d.Option1), static_cast<QWidget *>(d.Option2),
                           static_cast<QWidget *>(d.Check1)})
        QCOMPARE(d.childAt(above->mapTo(&d, above->rect().center())), above);

    // A fixed dialog frame with a close box only, kept out of the task bar
    // as a window that belongs to its owner.
    verifyDesignedFrame(d, QSize(302, 225));
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(d.Text1->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QCOMPARE(d.Text1->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
    QCOMPARE(d.Text1->font().pointSizeF(), 9.75);
    QCOMPARE(d.Text1->maxLength(), std::numeric_limits<int>::max());
    QCOMPARE(d.Check1->font(), QApplication::font());
    QCOMPARE(d.Command1->font(), QApplication::font());
}

void tst_Form3::opensFromStateAndAppliesItBack_data()
{
    QTest::addColumn<Settings>("state");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("stepText");
    QTest::addColumn<bool>("perCharacter");

    // The expected text has a leading blank in the place of the sign for zero and positive
    // numbers, so 12 shows as " 12" while -5 shows as "-5". The last two rows are the limits of
    // qint16.
    QTest::newRow("defaults") << Settings{0, 0, 0} << false << " 0" << true;
    QTest::newRow("per line, 12 steps, fold-back") << Settings{1, 12, -1} << true << " 12" << false;
    QTest::newRow("one step") << Settings{0, 1, 0} << false << " 1" << true;
    QTest::newRow("negative has no blank") << Settings{0, -5, -1} << false << "-5" << false;
    QTest::newRow("largest") << Settings{1, 32767, 0} << true << " 32767" << true;
    QTest::newRow("smallest") << Settings{0, -32768, 0} << false << "-32768" << true;
}

void tst_Form3::opensFromStateAndAppliesItBack()
{
    QFETCH(Settings, state);
    QFETCH(bool, checked);
    QFETCH(QString, stepText);
    QFETCH(bool, perCharacter);

    // The values must be in place before open(), which fills the controls from them.
    m_state->FoldBack = state.FoldBack;
    m_state->StepCount = state.StepCount;
    m_state->PerLine = state.PerLine;
    m_state->Color1Red = 7; // the dialog touches nothing else

    Form3 &d = *open();
    QCOMPARE(d.Check1->isChecked(), checked);
    QCOMPARE(d.Text1->text(), stepText);
    QCOMPARE(d.Option1->isChecked(), perCharacter);
    QCOMPARE(d.Option2->isChecked(), !perCharacter);
    QCOMPARE(QApplication::focusWidget(), d.Check1);

    // Applying at once stores what was there: the leading blank is harmless.
    QTest::mouseClick(d.Command1, Qt::LeftButton);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    // Text such as " 12" has to come back as 12, so opening and applying without an edit leaves
    // the settings as they were.
    QCOMPARE(settingsOf(*m_state), state);
    QCOMPARE(m_state->Color1Red, qint16(7));
}

void tst_Form3::applyRoundTrip()
{
    Form3 *d = open();
    QTest::mouseClick(d->Option2, Qt::LeftButton);
    QVERIFY(!d->Option1->isChecked());
    // The click gives the field the focus but sets the cursor wherever it lands, so End is needed
    // before Backspace can remove the last characters.
    QTest::mouseClick(d->Text1, Qt::LeftButton);
    QTest::keyClick(d->Text1, Qt::Key_End);
    QTest::keyClick(d->Text1, Qt::Key_Backspace);
    // The field opened with " 0": the first Backspace takes the digit, this one the blank.
    QTest::keyClick(d->Text1, Qt::Key_Backspace);
    QCOMPARE(d->Text1->text(), QString());
    QTest::keyClick(d->Text1, Qt::Key_8);
    QTest::mouseClick(d->Check1, Qt::LeftButton);
    QTest::mouseClick(d->Command1, Qt::LeftButton);
    QVERIFY(!d->isVisible());
    QCOMPARE(settingsOf(*m_state), (Settings{1, 8, -1}));

    d = open();
    QVERIFY(d->Option2->isChecked());
    QVERIFY(!d->Option1->isChecked());
    // The field held "8" when it was applied. The blank is back because the text is made anew from
    // the stored number.
    QCOMPARE(d->Text1->text(), QStringLiteral(" 8"));
    QVERIFY(d->Check1->isChecked());

    // And back to the defaults.
    QTest::mouseClick(d->Option1, Qt::LeftButton);
    QTest::mouseClick(d->Check1, Qt::LeftButton);
    d->Text1->setFocus();
    // Backspace removes the 8 and the next key types 0. A blank left in front does not change the
    // stored number.
    QTest::keyClick(d->Text1, Qt::Key_Backspace);
    QTest::keyClick(d->Text1, Qt::Key_0);
    QTest::mouseClick(d->Command1, Qt::LeftButton);
    QCOMPARE(settingsOf(*m_state), (Settings{0, 0, 0}));
}

void tst_Form3::cancelStoresNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("変更しない") << "button";
    QTest::newRow("close box") << "close";
    // Escape is the platform's close key for a dialog: like the close box.
    QTest::newRow("Escape on the check box") << "Check1";
    QTest::newRow("Escape in the step field") << "Text1";
}

void tst_Form3::cancelStoresNothing()
{
    QFETCH(QString, how);

    m_state->StepCount = 3;
    Form3 *d = open();
    QTest::mouseClick(d->Option2, Qt::LeftButton);
    QTest::mouseClick(d->Check1, Qt::LeftButton);
    d->Text1->setFocus();
    QTest::keyClick(d->Text1, Qt::Key_End);
    QTest::keyClick(d->Text1, Qt::Key_9);
    QCOMPARE(d->Text1->text(), QStringLiteral(" 39"));

    verifyCancelled(*d, d->Command1, d->Command2, how);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(settingsOf(*m_state), (Settings{0, 3, 0}));

    // The next opening shows the old values, not the cancelled edits.
    d = open();
    QVERIFY(d->Option1->isChecked());
    QVERIFY(!d->Check1->isChecked());
    QCOMPARE(d->Text1->text(), QStringLiteral(" 3"));
}

void tst_Form3::enterPressesOnlyTheFocusedButton_data()
{
    addEnterRows({"Check1", "Option1", "Text1"});
}

// Neither button is the default, and Enter presses the focused one only.
void tst_Form3::enterPressesOnlyTheFocusedButton()
{
    QFETCH(QString, focus);
    QFETCH(bool, keypad);
    QFETCH(int, result);

    Form3 *d = open();
    QSignalSpy applied(d->Command1, &QPushButton::clicked);
    QSignalSpy cancelled(d->Command2, &QPushButton::clicked);
    QTest::mouseClick(d->Check1, Qt::LeftButton);
    pressEnterOn(*d, focus, keypad);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(applied.size(), result == QDialog::Accepted ? 1 : 0);
    QCOMPARE(cancelled.size(), result == QDialog::Rejected ? 1 : 0);
    if (result < 0) {
        QVERIFY(d->isVisible());
        QCOMPARE(d->Text1->text(), QStringLiteral(" 0"));
        QVERIFY(d->Check1->isChecked());
        return;
    }
    QVERIFY(!d->isVisible());
    QCOMPARE(d->result(), result);
    QCOMPARE(m_state->FoldBack, qint16(result == QDialog::Accepted ? 1 : 0));
}

void tst_Form3::tabOrder()
{
    Form3 *d = open();
    QCOMPARE(QApplication::focusWidget(), d->Check1);
    // The option buttons are one group: Tab stops at the selected one and
    // the arrow keys move within the group.
    const QList<QWidget *> order{d->Option1, d->Text1, d->Command1, d->Command2, d->Check1};
    for (QWidget *expected : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), expected);
    }
    QTest::keyClick(d->Check1, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), d->Option1);
    QTest::keyClick(d->Option1, Qt::Key_Down);
    QTRY_COMPARE(QApplication::focusWidget(), d->Option2);
    QVERIFY(d->Option2->isChecked());
    QVERIFY(!d->Option1->isChecked());
    // Shift+Tab arrives as Key_Backtab. From Option2 it must go to Check1 and not to Option1,
    // since the group counts as one stop.
    QTest::keyClick(d->Option2, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_COMPARE(QApplication::focusWidget(), d->Check1);
}

void tst_Form3::tabStopsAtTheChosenUnit_data()
{
    QTest::addColumn<qint16>("perLine");
    QTest::newRow("文字ごと") << qint16(0);
    QTest::newRow("行ごと") << qint16(-1);
}

// Opened on either unit, Tab from the check box and Shift+Tab from the field
// stop at the chosen option only, never at the other.
void tst_Form3::tabStopsAtTheChosenUnit()
{
    QFETCH(qint16, perLine);
    m_state->PerLine = perLine;
    Form3 *d = open();
    QRadioButton *chosen = perLine ? d->Option2 : d->Option1;
    QVERIFY(chosen->isChecked());
    QCOMPARE(QApplication::focusWidget(), d->Check1);
    QTest::keyClick(d->Check1, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), chosen);
    QTest::keyClick(chosen, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), d->Text1);
    QTest::keyClick(d->Text1, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_COMPARE(QApplication::focusWidget(), chosen);
}

void tst_Form3::keyFilter()
{
    Form3 *d = open();
    QLineEdit *field = d->Text1;
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_End);

    // Letters, signs, blanks, the decimal point: nothing changes.
    QTest::keyClicks(field, QStringLiteral("a-+ .Z,e"));
    QCOMPARE(field->text(), QStringLiteral(" 0"));
    // Full-width digits typed as characters are refused as well.
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QStringLiteral("１"), Qt::NoModifier);
    QCOMPARE(field->text(), QStringLiteral(" 0"));

    // Backspace and the ten digits, from the main keys and the keypad.
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(field->text(), QStringLiteral(" "));
    QTest::keyClicks(field, QStringLiteral("0123456789"));
    QCOMPARE(field->text(), QStringLiteral(" 0123456789"));
    QTest::keyClick(field, Qt::Key_5, Qt::KeypadModifier);
    QCOMPARE(field->text(), QStringLiteral(" 01234567895"));

    // Keys that type no character edit as usual.
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClick(field, Qt::Key_Delete);
    // Home and two Deletes remove the blank and the leading 0, which turns " 01234567895" into
    // "1234567895".
    QTest::keyClick(field, Qt::Key_Delete);
    QCOMPARE(field->text(), QStringLiteral("1234567895"));
    QTest::keyClick(field, Qt::Key_Right);
    // With the cursor moved behind the 1, Backspace removes it. The cursor is then at the start,
    // so Shift+End below selects the whole rest.
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(field->text(), QStringLiteral("234567895"));
    QTest::keyClick(field, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QCOMPARE(field->text(), QString());

    // Pasting is not typing: the text arrives unfiltered, and apply then
    // refuses it.
    QGuiApplication::clipboard()->setText(QStringLiteral("1a"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(field->text(), QStringLiteral("1a"));

    // Tab still leaves the field.
    QTest::keyClick(field, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), d->Command1);
}

void tst_Form3::inputMethodIsOff()
{
    Form3 *d = open();
    d->Text1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), d->Text1);

    // Asked the way the platform's input method asks the focus object, and
    // by the query event.
    QCOMPARE(QInputMethod::queryFocusObject(Qt::ImEnabled, {}).toBool(), false);
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QApplication::sendEvent(d->Text1, &query);
    QCOMPARE(query.value(Qt::ImEnabled).toBool(), false);
    // Serves as a counter-check: it shows that the refusal above comes from the dialog's field and
    // is not what every line edit answers here.
    QLineEdit plain; // an ordinary field would take the input method
    QInputMethodQueryEvent plainQuery(Qt::ImEnabled);
    QApplication::sendEvent(&plain, &plainQuery);
    QCOMPARE(plainQuery.value(Qt::ImEnabled).toBool(), true);

    // Should an input method send text anyway, only digits get in.
    QInputMethodEvent fullWidth(QString(), {});
    fullWidth.setCommitString(QStringLiteral("１２"));
    QApplication::sendEvent(d->Text1, &fullWidth);
    QCOMPARE(d->Text1->text(), QStringLiteral(" 0"));
    QInputMethodEvent digits(QString(), {});
    digits.setCommitString(QStringLiteral("12"));
    QApplication::sendEvent(d->Text1, &digits);
    // Looks for the digits anywhere in the text, so the test does not depend on where the cursor
    // stood.
    QVERIFY(d->Text1->text().contains(QStringLiteral("12")));
}

void tst_Form3::stepTextOnApply_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // The steps value counts in valid rows alone; refused rows carry 0 as a filler.
    QTest::addColumn<int>("steps");

    QTest::newRow("empty means automatic") << "" << true << 0;
    QTest::newRow("blanks alone mean automatic") << "   " << true << 0;
    QTest::newRow("blanks around") << " 12 " << true << 12;
    QTest::newRow("tab before") << "\t12" << true << 12;
    QTest::newRow("leading zeros") << "0012" << true << 12;
    QTest::newRow("one") << "1" << true << 1;
    QTest::newRow("largest") << "32767" << true << 32767;
    QTest::newRow("smallest") << "-32768" << true << -32768;
    QTest::newRow("minus zero") << "-0" << true << 0;
    QTest::newRow("plus sign") << "+5" << true << 5;
    // The limits are those of qint16. A number just outside must be refused, because narrowing it
    // would wrap: 32768 would be stored as -32768.
    QTest::newRow("one above the largest") << "32768" << false << 0;
    QTest::newRow("one below the smallest") << "-32769" << false << 0;
    QTest::newRow("more digits than any integer") << "123456789012345678901234567890" << false << 0;
    QTest::newRow("letter after digits") << "1a" << false << 0;
    QTest::newRow("full-width digits") << "１２" << false << 0;
    QTest::newRow("ideographic space") << "\u300012" << false << 0;
    QTest::newRow("blank inside") << "1 2" << false << 0;
    QTest::newRow("blank after the sign") << "- 5" << false << 0;
    QTest::newRow("sign alone") << "-" << false << 0;
    QTest::newRow("decimal point") << "1.0" << false << 0;
    QTest::newRow("hexadecimal") << "0x10" << false << 0;
}

void tst_Form3::stepTextOnApply()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, steps);

    // 5 differs from the 0 that empty text stores and from the other accepted values, so a stored
    // result can be told from an untouched state.
    m_state->StepCount = 5;
    Form3 *d = open();
    QTest::mouseClick(d->Option2, Qt::LeftButton);
    QTest::mouseClick(d->Check1, Qt::LeftButton);

    // The text arrives as the user would bring it: cleared with keys, then
    // pasted, since the key filter lets none of these characters be typed.
    QLineEdit *field = d->Text1;
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QGuiApplication::clipboard()->setText(text);
    // An empty text needs no paste, as the field has just been cleared.
    if (!text.isEmpty())
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    // Makes sure that the paste arrived unchanged, blanks and tab included, before the dialog is
    // asked to judge it.
    QCOMPARE(field->text(), text);

    QString message;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The first function triggers the box, the second acts on it while it is shown, and the result
    // tells whether one appeared. Message and icon are copied out because the box is dismissed
    // within the second function.
    const bool told =
        actOnModalDialog<QMessageBox>([&] { QTest::mouseClick(d->Command1, Qt::LeftButton); },
                                      [&](QMessageBox *box) {
                                          message = box->text();
                                          icon = box->icon();
                                          box->button(QMessageBox::Ok)->click();
                                      });
    if (valid) {
        QVERIFY(!told);
        QVERIFY(!d->isVisible());
        QCOMPARE(settingsOf(*m_state), (Settings{1, qint16(steps), -1}));
        return;
    }
    // One short message names the numbers the field takes. Nothing is stored,
    // not even the other two settings; the dialog stays open with the whole
    // text selected for mending.
    QVERIFY(told);
    QCOMPARE(message, Form3::StepRangeMessage);
    QVERIFY(message.contains(QStringLiteral("-32768 から 32767")));
    QCOMPARE(icon, QMessageBox::Warning);
    QVERIFY(d->isVisible());
    // Option2 and Check1 were already changed on screen, so zeros here prove that the number is
    // checked before anything is stored.
    QCOMPARE(settingsOf(*m_state), (Settings{0, 5, 0}));
    d->activateWindow(); // back from the message, as a window manager hands it
    QTRY_COMPARE(QApplication::focusWidget(), field);
    QCOMPARE(field->selectedText(), text);
    QCOMPARE(field->text(), text);

    // Typing over the selection mends it.
    QTest::keyClick(field, Qt::Key_7);
    QCOMPARE(field->text(), QStringLiteral("7"));
    QTest::mouseClick(d->Command1, Qt::LeftButton);
    QVERIFY(!d->isVisible());
    // The 1 and -1 come from the clicks made before the refused attempt, so those edits outlived
    // the message.
    QCOMPARE(settingsOf(*m_state), (Settings{1, 7, -1}));
}

void tst_Form3::pasteIsHeldToTheFieldsLimit_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");
    QTest::newRow("a step count with blanks around") << " 12 "
                                                     << " 12 ";
    QTest::newRow("more digits than any integer") << "123456789012345678901234567890"
                                                  << "123456789012345678901234567890";
    QTest::newRow("10 MB of digits") << QString(10'000'000, u'9') << QString(32, u'9');
    QTest::newRow("10 MB of letters") << QString(10'000'000, u'x') << QString(32, u'x');
}

// A paste keeps no more than 32 characters, more than any step count takes
// with blanks around it.
void tst_Form3::pasteIsHeldToTheFieldsLimit()
{
    QFETCH(QString, pasted);
    QFETCH(QString, kept);
    Form3 *d = open();
    QLineEdit *field = d->Text1;
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(field->text(), kept);
}

void tst_Form3::ctrlMOpensModalDialogBuiltAnew()
{
    TestForm1 form(*m_state);
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    m_state->StepCount = 4;

    // First opening: edits that are cancelled with the close box.
    const std::optional<ModalOpening> first = openModalDialog<Form3>(
        [&] { QTest::keySequence(form.Text1, QKeySequence(QStringLiteral("Ctrl+M"))); },
        [&](Form3 *d) {
            d->Check1->setChecked(true);
            d->Text1->setText(QStringLiteral("9"));
            d->windowHandle()->close();
        });
    QVERIFY(first);
    // keySequence returns once exec() has: the dialog is already gone.
    QVERIFY(first->destroyed);
    QCOMPARE(first->focus, QStringLiteral("Check1"));
    QVERIFY(first->modal);
    QCOMPARE(first->owner, static_cast<QObject *>(&form));
    QCOMPARE(settingsOf(*m_state), (Settings{0, 4, 0}));

    // Second opening: built anew from the state, and applied.
    QString stepText;
    bool checked = true;
    QVERIFY(actOnModalDialog<Form3>([&] { form.SetMode->trigger(); },
                                    [&](Form3 *d) {
                                        stepText = d->Text1->text();
                                        checked = d->Check1->isChecked();
                                        QTest::mouseClick(d->Option2, Qt::LeftButton);
                                        QTest::mouseClick(d->Command1, Qt::LeftButton);
                                    }));
    QCOMPARE(stepText, QStringLiteral(" 4"));
    QVERIFY(!checked);
    QCOMPARE(settingsOf(*m_state), (Settings{0, 4, -1}));
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void tst_Form3::settingsTakeEffectAtNextConversion()
{
    TestForm1 form(*m_state);
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    setBoxText(form.Text1, QStringLiteral("a\r\nb\r\nc"));
    const QString br = QStringLiteral("<br>\r\n");
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    // Per character without fold-back at first.
    QCOMPARE(boxText(form.Text2),
             unit("000000", "a") + br + unit("808080", "b") + br + unit("FFFFFF", "c"));

    QVERIFY(actOnModalDialog<Form3>(
        [&] { QTest::keySequence(form.Text1, QKeySequence(QStringLiteral("Ctrl+M"))); },
        [](Form3 *d) {
            QTest::mouseClick(d->Option2, Qt::LeftButton);
            QTest::mouseClick(d->Check1, Qt::LeftButton);
            QTest::mouseClick(d->Command1, Qt::LeftButton);
        }));
    // Applying has changed the state; the output is compared only after the next click on the
    // form's Command1, which converts again.
    QCOMPARE(settingsOf(*m_state), (Settings{1, 0, -1}));

    QTest::mouseClick(form.Command1, Qt::LeftButton);
    // Now each line is a unit and the colours turn back: black, white in the middle, black again.
    // In this mode the last line is followed by a line break too, unlike the output per character
    // above.
    QCOMPARE(boxText(form.Text2),
             unit("000000", "a") + br + unit("FFFFFF", "b") + br + unit("000000", "c") + br);
}

// Supplies the program's main function for this test class. Since the class with Q_OBJECT is
// declared in a source file and not in a header, the moc output has to be included after it.
QUORVANE_GUI_TEST_MAIN(tst_Form3)

#include "tst_form3.moc"
