/*
 * Drives the gradient dialog with mouse and key events and checks the widgets, the picture they
 * paint and the application state that applying writes. Most tests put a mix into the state, call
 * open(), act on the dialog, press the apply or the cancel button and compare the state, often
 * after opening once more to see what was kept. The dialog stands on two colour fields that play
 * the main window's, so changed ends are seen both as field text and as state values. The last
 * tests go through a whole main window instead, from its menu action and shortcut to the markup a
 * conversion writes.
 */
#include "app/form5.h"
#include "colour/colourfield.h"
#include "dialogs/form4.h"
#include "fakecommondialog.h"
#include "gradient/appstate.h"
#include "gradient/fontmarkup.h"
#include "gradient/outputform.h"
#include "guitest.h"
#include "modaldialog.h"
#include "testform1.h"
#include "ui/boxtext.h"
#include "ui/clicklabel.h"
#include "ui/design.h"
#include "ui/filteredlineedit.h"
#include "ui/pushbutton.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;

// The data tables carry these two types as columns, and QTest keeps a column's values by meta
// type.
Q_DECLARE_METATYPE(GradientMix)
Q_DECLARE_METATYPE(OutputForm)

// Found by QCOMPARE for the state's mix.
char *toString(const GradientMix &m);
char *toString(const GradientMix &m)
{
    // Each stop reads as colour, an at sign and place, so red at 25 gives FF0000@25. The joined
    // text holds no percent sign, so the later arg() finds just its own marker.
    QStringList stops;
    for (const ColourStop &stop : m.Stops)
        stops << formatColourText(stop.colour) + u'@' + QString::number(stop.place);
    // QTest frees the returned text with delete[], so it has to come from QTest::toString, which
    // allocates it that way.
    return QTest::toString(QStringLiteral("space %1, hue %2, stops [%3], blanks %4")
                               .arg(int(m.Space))
                               .arg(int(m.Hue))
                               .arg(stops.join(u", "_s))
                               .arg(m.BlanksUncoloured));
}

namespace {

// A click on an option button or check box where its indicator is.
void click(QAbstractButton *button)
{
    // Check boxes and radio buttons answer a press over their indicator and caption. The middle of
    // a wide button with a short caption can lie outside that area, so the click keeps 8 pixels
    // from the left edge.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// Builds an expected mix in one expression. The braces fill the members by position, so the order
// here must follow the one in GradientMix.
GradientMix mixOf(MixSpace space, HueArc hue, QList<ColourStop> stops, bool blanks)
{
    return {space, hue, std::move(stops), blanks};
}

// Replaces a field's text as a user does: everything selected, then typed.
void typeInto(QLineEdit *field, const QString &text)
{
    // Keys sent before the focus has arrived could miss the field's focus handling, so the helper
    // waits for it. Taking the focus also makes the field typed in before lose it, which is what
    // completes a half typed colour there. A failed wait leaves just this helper, not the calling
    // test.
    field->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), field);
    field->selectAll();
    // The old text goes by a key of its own, so an empty new text leaves the field empty. Typing
    // alone would send no key then and keep the old text.
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// Components run from 0 to 255 in the order red, green, blue, so Green here is the text 008000 and
// not 00FF00.
const ColourComponents Red{255, 0, 0};
const ColourComponents Blue{0, 0, 255};
const ColourComponents Green{0, 128, 0};

} // namespace

// The gradient dialog through its real widgets: its look, its opening from
// the state, apply and cancel, the list of stops, the presets and their
// ends, the places it takes, the chooser, and 実行 with what it stores.
class tst_Form5 : public DialogTest
{
    Q_OBJECT

private slots:
    // QTest runs the private slots as tests, and the one named with _data runs first to fill the
    // rows of its partner. Helpers such as open() stand outside the slots section so that they are
    // not taken for tests.
    void looksAsDesigned_data();
    void looksAsDesigned();
    void windowLooksAsTheModeDialog();
    void opensWithTheDesignsDefaults();
    void opensFromStateAndAppliesItBack_data();
    void opensFromStateAndAppliesItBack();
    void applyThroughTheWidgets();
    void addingFillsTheWidestGap();
    void removingMovesTheRowsUp();
    void presetFillsTheListAndTheEnds();
    void cancelStoresNothing_data();
    void cancelStoresNothing();
    void enterPressesOnlyTheFocusedButton_data();
    void enterPressesOnlyTheFocusedButton();
    void tabOrder();
    void placeFieldTakesDigitsAndAPoint();
    void placeTextOnApply_data();
    void placeTextOnApply();
    void colourFieldsAreTheMainWindows();
    void chooserFromTheSwatchAndTheField();
    void stripShowsTheMix();
    void ctrlKOpensModalDialogBuiltAnew();
    void freshStartIsTheDesignsOutput();
    void mixTakesEffectAtNextConversion_data();
    void mixTakesEffectAtNextConversion();

private:
    // The dialog built anew on the state, with two colour fields of its
    // owner in the main window's place, bound to the state's colours.
    Form5 *open();
    // Gives the two ends through the field texts, the way a user changes them, so the fields' own
    // change handling writes the state.
    void setEnds(const ColourComponents &colour1, const ColourComponents &colour2);

    // These pointers turn null by themselves when the owner deletes its fields, and open() takes
    // that as the sign that a new test function has begun.
    QPointer<ColourField> m_colour1;
    QPointer<ColourField> m_colour2;
    // One object serves the whole class while owners come and go, so open() has to hand it each
    // new owner.
    FakeCommonDialog m_chooser;
};

// Within one test function a second call keeps the fields and the state, and just the dialog is
// new. The tests that reopen to see what was stored depend on this.
Form5 *tst_Form5::open()
{
    // A new owner comes with each test function, and new fields with it.
    if (m_colour1.isNull()) {
        // The owner is the parent and deletes the fields with itself, so nothing here deletes
        // them.
        m_colour1 = new ColourField(u"000000"_s, m_owner.get());
        m_colour2 = new ColourField(u"FFFFFF"_s, m_owner.get());
        m_colour1->bind(m_state->Color1Red, m_state->Color1Green, m_state->Color1Blue, nullptr);
        m_colour2->bind(m_state->Color2Red, m_state->Color2Green, m_state->Color2Blue, nullptr);
        // The state has to agree with the FFFFFF in the second field. Colour 1 is left as it
        // stands, so a test may set it before the first call.
        m_state->Color2Red = m_state->Color2Green = m_state->Color2Blue = 255;
        m_chooser.setOwner(m_owner.get());
    }
    return openDialog<Form5>(m_chooser, *m_colour1, *m_colour2);
}

// The dialog opened here matters just for creating the fields. It was built on the old ends, so
// the caller opens another one after setting the rest of the state.
void tst_Form5::setEnds(const ColourComponents &colour1, const ColourComponents &colour2)
{
    open();
    m_colour1->setText(formatColourText(colour1));
    m_colour2->setText(formatColourText(colour2));
}

void tst_Form5::looksAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place"); // in the dialog, twips / 15
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("parent");

    // Each row names its control by object name and gives its rectangle in the dialog's
    // coordinates, even for a control inside a frame. The caption is UTF-16 because of the
    // Japanese text, while the names are plain Latin.
    auto row = [](const char *name, QRect place, const char16_t *caption, const char *parent) {
        QTest::newRow(name) << QString::fromLatin1(name) << place << QString::fromUtf16(caption)
                            << QString::fromLatin1(parent);
    };
    row("Frame1", QRect(14, 21, 200, 107), u"\u3000補間\u3000", "Form5");
    row("Option1", QRect(35, 38, 165, 22), u"sRGB（従来どおり）", "Frame1");
    row("Option2", QRect(35, 62, 165, 22), u"OKLab", "Frame1");
    row("Option3", QRect(35, 86, 165, 22), u"OKLCH", "Frame1");
    row("Frame2", QRect(228, 21, 188, 50), u"\u3000色相（OKLCH）\u3000", "Form5");
    row("Option4", QRect(242, 38, 80, 22), u"近回り", "Frame2");
    row("Option5", QRect(326, 38, 80, 22), u"遠回り", "Frame2");
    row("Frame5", QRect(228, 78, 188, 50), u"\u3000その他\u3000", "Form5");
    row("Check1", QRect(242, 94, 170, 29), u"空白に色を付けない", "Frame5");
    row("Frame3", QRect(14, 142, 402, 216), u"\u3000中間色\u3000", "Form5");
    row("Label1", QRect(28, 182, 120, 17), u"色１ 000000", "Frame3");
    row("Label2", QRect(282, 182, 120, 17), u"色２ FFFFFF", "Frame3");
    // Of the six rows of stops the first and the last stand for all. The rows are 24 pixels apart,
    // so the last one lies at 206 + 5 * 24 = 326.
    row("Text1_0", QRect(58, 206, 73, 22), u"FF0000", "Frame3");
    row("Label4_0", QRect(140, 206, 30, 22), u"位置", "Frame3");
    row("Text2_0", QRect(172, 206, 44, 22), u"25", "Frame3");
    row("Label5_0", QRect(219, 206, 16, 22), u"％", "Frame3");
    row("Command4_0", QRect(244, 206, 80, 22), u"削除", "Frame3");
    row("Command3", QRect(330, 206, 80, 22), u"追加", "Frame3");
    // With one stop in the list this row is hidden, yet its place and its starting text of 000000
    // are still checked.
    row("Text1_5", QRect(58, 326, 73, 22), u"000000", "Frame3");
    row("Command4_5", QRect(244, 326, 80, 22), u"削除", "Frame3");
    row("Frame4", QRect(14, 372, 402, 52), u"\u3000プリセット\u3000", "Form5");
    row("Command5_0", QRect(28, 390, 80, 26), u"虹", "Frame4");
    // The preset buttons are 84 pixels apart, so the one with index 3 starts at 28 + 3 * 84 = 280.
    row("Command5_3", QRect(280, 390, 80, 26), u"桜", "Frame4");
    row("Command1", QRect(100, 438, 92, 29), u"変更する", "Form5");
    row("Command2", QRect(238, 438, 92, 29), u"変更しない", "Form5");
}

void tst_Form5::looksAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    QFETCH(QString, parent);

    // The one red stop at 25 is what the table's rows for Text1_0 and Text2_0 expect. It must be
    // in the state before open(), since the dialog fills its rows when it is built.
    m_state->Mix.Stops = {{Red, 25}};
    Form5 &d = *open();
    verifyDesignedControl(d, name, place, caption, parent);
    // A failed check inside a helper returns from the helper alone. Without this test the function
    // would go on after the failure and might use a control that was not found.
    if (QTest::currentTestFailed())
        return;
    // In the desktop's font.
    QCOMPARE(d.findChild<QWidget *>(name)->font(), QApplication::font());
}

void tst_Form5::windowLooksAsTheModeDialog()
{
    Form5 &d = *open();
    QCOMPARE(d.windowTitle(), u"グラデーション"_s);
    verifyDesignedFrame(d, QSize(430, 481));
    if (QTest::currentTestFailed())
        return;

    const QColor background(0xFF, 0xE0, 0xC0);
    // The points below are widget coordinates used directly on the image, which fits as long as
    // one widget pixel is one image pixel.
    const QImage picture = d.grab().toImage();
    // Inside the frames, between the controls, the dialog's background too.
    QCOMPARE(picture.pixelColor(d.Frame3->mapTo(&d, QPoint(200, 190))), background);
    // The point lies at x = 14 + 390 = 404 in the dialog, right of the button with index 3, which
    // ends at 280 + 80 = 360.
    QCOMPARE(picture.pixelColor(d.Frame4->mapTo(&d, QPoint(390, 30))), background);
    // The hue is OKLCH's alone: greyed in the design's grey otherwise.
    QVERIFY(!d.Frame2->isEnabled());
    // The colour is read from the palette and not from painted pixels, since smoothed text has
    // hardly a pixel in the plain colour.
    QCOMPARE(d.Option4->palette().color(QPalette::Disabled, QPalette::WindowText),
             QColor(0x80, 0x80, 0x80));
    // Choosing OKLCH must enable the group at once, without applying. Option5 is checked as well
    // because a child is enabled just while its group is.
    click(d.Option3);
    QVERIFY(d.Frame2->isEnabled());
    QVERIFY(d.Option5->isEnabled());
}

void tst_Form5::opensWithTheDesignsDefaults()
{
    Form5 &d = *open();
    QVERIFY(d.Option1->isChecked());
    QVERIFY(!d.Option2->isChecked());
    QVERIFY(!d.Option3->isChecked());
    QVERIFY(d.Option4->isChecked());
    QVERIFY(!d.Option5->isChecked());
    QVERIFY(!d.Check1->isChecked());
    QCOMPARE(d.stopCount(), 0);
    // The six rows exist from the start and are shown or hidden, so the hidden ones can be asked
    // directly.
    for (int row = 0; row < MaxStops; ++row) {
        QVERIFY(!d.Text1[row]->isVisible());
        QVERIFY(!d.Command4[row]->isVisible());
    }
    QVERIFY(d.Command3->isEnabled());
    QCOMPARE(d.Label1->text(), u"色１ 000000"_s);
    QCOMPARE(d.Label2->text(), u"色２ FFFFFF"_s);
    // The focus starts on the chosen option, as a Tab into the group would place it, and not on
    // the first control whatever the choice.
    QCOMPARE(QApplication::focusWidget(), d.Option1);

    // Applying at once keeps the design's mix and leaves the fields alone.
    m_colour1->setText(u"12"_s); // half typed, as the main window's focus left it
    // Neither end was changed in the dialog, so applying must not write the fields. Writing the
    // ends back regardless would replace the half typed 12 by a full colour of six digits.
    QTest::mouseClick(d.Command1, Qt::LeftButton);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(m_state->Mix, GradientMix{});
    QCOMPARE(m_colour1->text(), u"12"_s);
}

void tst_Form5::opensFromStateAndAppliesItBack_data()
{
    QTest::addColumn<GradientMix>("mix");
    // The object name of the control that must hold the focus at opening, which is the option of
    // the mix's space.
    QTest::addColumn<QString>("focus");

    QTest::newRow("defaults") << GradientMix{} << u"Option1"_s;
    QTest::newRow("OKLab, blanks without a colour")
        << mixOf(MixSpace::Oklab, HueArc::Shorter, {}, true) << u"Option2"_s;
    // The place 12.5 shows that a fraction survives the way through the field's text and back.
    QTest::newRow("OKLCH the longer way, three stops")
        << mixOf(MixSpace::Oklch, HueArc::Longer, {{Red, 10}, {Green, 12.5}, {Blue, 90}}, false)
        << u"Option3"_s;
    // Six stops fill the list, so this row also sees 追加 disabled. Green and blue share the place
    // 20 and must come back in this order, so sorting by place may not swap equal places.
    QTest::newRow("sRGB with six stops, two at one place")
        << mixOf(MixSpace::Srgb, HueArc::Shorter,
                 {{Red, 0}, {Green, 20}, {Blue, 20}, {Red, 50}, {Green, 99.5}, {Blue, 100}}, true)
        << u"Option1"_s;
    // The hue has no effect in OKLab and its group is greyed, yet the longer way must still be
    // shown as chosen and be stored again.
    QTest::newRow("the hue kept for later")
        << mixOf(MixSpace::Oklab, HueArc::Longer, {{Red, 50}}, false) << u"Option2"_s;
}

void tst_Form5::opensFromStateAndAppliesItBack()
{
    QFETCH(GradientMix, mix);
    QFETCH(QString, focus);

    m_state->Mix = mix;
    m_state->StepCount = 7; // the dialog touches nothing else
    Form5 &d = *open();
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    QCOMPARE(d.Option5->isChecked(), mix.Hue == HueArc::Longer);
    QCOMPARE(d.Frame2->isEnabled(), mix.Space == MixSpace::Oklch);
    QCOMPARE(d.Check1->isChecked(), mix.BlanksUncoloured);
    QCOMPARE(d.stopCount(), mix.Stops.size());
    for (int row = 0; row < MaxStops; ++row) {
        // Rows fill from the top without gaps, so the row's index alone tells whether it is shown
        // and which stop it holds.
        const bool shown = row < mix.Stops.size();
        QCOMPARE(d.Text1[row]->isVisible(), shown);
        QCOMPARE(d.Text2[row]->isVisible(), shown);
        if (!shown)
            continue;
        QCOMPARE(d.Text1[row]->text(), formatColourText(mix.Stops[row].colour));
        QCOMPARE(d.Text2[row]->text(), Form5::placeText(mix.Stops[row].place));
        QCOMPARE(d.Label3[row]->palette().color(QPalette::Window),
                 QColor(mix.Stops[row].colour.red, mix.Stops[row].colour.green,
                        mix.Stops[row].colour.blue));
    }
    QCOMPARE(d.Command3->isEnabled(), mix.Stops.size() < MaxStops);

    QTest::mouseClick(d.Command1, Qt::LeftButton);
    QVERIFY(!d.isVisible());
    // Applying without an edit is a full round trip, from state to widgets to state, and any value
    // lost in a text conversion would show up here.
    QCOMPARE(m_state->Mix, mix);
    QCOMPARE(m_state->StepCount, qint16(7));
    QCOMPARE(m_state->Color2Red, qint16(255));
}

void tst_Form5::applyThroughTheWidgets()
{
    Form5 *d = open();
    click(d->Option3);
    click(d->Option5);
    // The first stop takes the middle of 0 to 100. The second finds two gaps of 50 and takes the
    // left one, so row 0 holds 50 and row 1 holds 25. Rows keep the order of adding, not of place.
    QTest::mouseClick(d->Command3, Qt::LeftButton); // at 50
    QTest::mouseClick(d->Command3, Qt::LeftButton); // at 25
    QCOMPARE(d->stopCount(), 2);
    // Typed as the main window's fields are typed: the clean-up completes it.
    typeInto(d->Text1[0], u"ff8"_s);
    // Typing here takes the focus from the colour field, and that completes ff8 with zeros on the
    // right to FF8000. The next check would fail if it came before this line.
    typeInto(d->Text2[0], u"80"_s);
    QCOMPARE(d->Text1[0]->text(), u"FF8000"_s);
    typeInto(d->Text1[1], u"00a0ff"_s);
    click(d->Check1);
    // Row 0 is at 80 and row 1 at 25 by now, so the stored list shows whether applying sorts by
    // place.
    QTest::mouseClick(d->Command1, Qt::LeftButton);
    QVERIFY(!d->isVisible());
    // In order of place.
    QCOMPARE(m_state->Mix, mixOf(MixSpace::Oklch, HueArc::Longer,
                                 {{{0x00, 0xA0, 0xFF}, 25}, {{0xFF, 0x80, 0x00}, 80}}, true));

    // Reopened: as applied, the stops in their order.
    d = open();
    QVERIFY(d->Option3->isChecked());
    QVERIFY(d->Option5->isChecked());
    QCOMPARE(d->Text1[0]->text(), u"00A0FF"_s);
    QCOMPARE(d->Text2[0]->text(), u"25"_s);
    QCOMPARE(d->Text1[1]->text(), u"FF8000"_s);
    QCOMPARE(d->Text2[1]->text(), u"80"_s);

    // Back to the design: sRGB, no stops, every blank coloured.
    click(d->Option1);
    // After the first click the second stop has moved up into row 0, so the same button removes
    // both.
    QTest::mouseClick(d->Command4[0], Qt::LeftButton);
    QTest::mouseClick(d->Command4[0], Qt::LeftButton);
    click(d->Check1);
    QTest::mouseClick(d->Command1, Qt::LeftButton);
    // The hue stays on the longer way, because the change back to sRGB greys its group without
    // resetting it.
    QCOMPARE(m_state->Mix, mixOf(MixSpace::Srgb, HueArc::Longer, {}, false));
}

// A stop added goes to the middle of the widest gap, in the colour the mix
// has there, so the gradient looks as it did until the stop is edited.
void tst_Form5::addingFillsTheWidestGap()
{
    // A red start makes the mix differ from the plain grey ramp, and open() leaves colour 1 as it
    // is set here.
    m_state->Color1Red = 255;
    Form5 *d = open();
    // Equal gaps go to the leftmost, and places are rounded to whole numbers. After 50, 25 and 75
    // there are four gaps of 25. The first has its middle at 12.5 and gives 13, the next at 37.5
    // gives 38, and then 62.5 gives 63.
    const QList<double> places{50, 25, 75, 13, 38, 63};
    for (qsizetype i = 0; i < places.size(); ++i) {
        // Taken before the click, since the mix afterwards already holds the new stop and would
        // agree with it in any case. The colour is asked at the rounded place, 0.13 and not 0.125.
        const ColourMix before = d->shownMix();
        QTest::mouseClick(d->Command3, Qt::LeftButton);
        QCOMPARE(d->stopCount(), i + 1);
        QCOMPARE(d->Text2[i]->text(), Form5::placeText(places[i]));
        QCOMPARE(d->Text1[i]->text(), formatColourText(before.colourAt(places[i] / 100)));
        QVERIFY(d->Text1[i]->isVisible());
        QCOMPARE(QApplication::focusWidget(), d->Text1[i]);
        // The whole text is selected, so the first digit typed replaces the suggested colour.
        QCOMPARE(d->Text1[i]->selectedText(), d->Text1[i]->text());
    }
    QVERIFY(!d->Command3->isEnabled());
    QTest::mouseClick(d->Command1, Qt::LeftButton);
    QCOMPARE(m_state->Mix.Stops.size(), MaxStops);
    QList<double> stored;
    for (const ColourStop &stop : m_state->Mix.Stops)
        stored << stop.place;
    // The rows still stand in the order of adding, and the stored stops come out by place.
    QCOMPARE(stored, (QList<double>{13, 25, 38, 50, 63, 75}));
}

void tst_Form5::removingMovesTheRowsUp()
{
    m_state->Mix.Stops = {{Red, 10}, {Green, 20}, {Blue, 30}};
    Form5 *d = open();
    // A row's texts move up as they stand, a place that is no number too.
    d->Text2[2]->setText(u"3x"_s);
    // This removes green from the middle, so blue moves from row 2 to row 1 together with its
    // unfinished 3x. Moving parsed numbers instead of texts would lose what the user has typed.
    QTest::mouseClick(d->Command4[1], Qt::LeftButton);
    QCOMPARE(d->stopCount(), 2);
    QCOMPARE(d->Text1[0]->text(), u"FF0000"_s);
    QCOMPARE(d->Text1[1]->text(), u"0000FF"_s);
    QCOMPARE(d->Text2[1]->text(), u"3x"_s);
    QCOMPARE(d->Label3[1]->palette().color(QPalette::Window), QColor(0, 0, 255));
    QVERIFY(!d->Text1[2]->isVisible());
    // The focus stays at the same position in the list, on the button that now belongs to the row
    // moved up. Pressing it again removes the next stop.
    QCOMPARE(QApplication::focusWidget(), d->Command4[1]);
    d->Text2[1]->setText(u"30"_s);

    // The last row's 削除 leaves the focus on 追加.
    QTest::mouseClick(d->Command4[1], Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), d->Command3);
    QTest::mouseClick(d->Command1, Qt::LeftButton);
    QCOMPARE(m_state->Mix.Stops, (QList<ColourStop>{{Red, 10}}));
}

// A preset sets the ends too: its colours make a rainbow only with its own.
// They go into the main window's fields on 変更する, whose change handling
// stores them; cancelled, nothing changes.
void tst_Form5::presetFillsTheListAndTheEnds()
{
    const GradientPreset &rainbow = gradientPresets().front();
    QCOMPARE(rainbow.name, u"虹"_s);

    // The cancelled round comes first, because it is compared with the untouched state. The
    // applied round then also shows that nothing of the cancelled one came back.
    for (bool apply : {false, true}) {
        Form5 *d = open();
        QCOMPARE(d->Command5.size(), gradientPresets().size());
        QCOMPARE(d->Command5.front()->text(), u"虹"_s);
        QTest::mouseClick(d->Command5.front(), Qt::LeftButton);
        QCOMPARE(d->stopCount(), rainbow.stops.size());
        for (qsizetype i = 0; i < rainbow.stops.size(); ++i) {
            QCOMPARE(d->Text1[i]->text(), formatColourText(rainbow.stops[i].colour));
            QCOMPARE(d->Text2[i]->text(), Form5::placeText(rainbow.stops[i].place));
        }
        QCOMPARE(d->Label1->text(), u"色１ "_s + formatColourText(rainbow.colour1));
        QCOMPARE(d->Label2->text(), u"色２ "_s + formatColourText(rainbow.colour2));
        QCOMPARE(d->colour1(), rainbow.colour1);
        // And stays editable.
        typeInto(d->Text2[0], u"20"_s);
        // The rainbow has five stops, so row 4 is its last one.
        QTest::mouseClick(d->Command4[4], Qt::LeftButton);
        QCOMPARE(d->stopCount(), rainbow.stops.size() - 1);
        QTest::mouseClick(apply ? d->Command1 : d->Command2, Qt::LeftButton);
        QVERIFY(!d->isVisible());
        // The cancelled round must leave the mix, the field's text and the state's colour as they
        // were. The applied round is checked after the loop.
        if (!apply) {
            QCOMPARE(m_state->Mix, GradientMix{});
            QCOMPARE(m_colour1->text(), u"000000"_s);
            QCOMPARE(m_state->Color1Red, qint16(0));
        }
    }
    // The expected list repeats the two edits made in the dialog, the last stop removed and the
    // first one moved to 20.
    QList<ColourStop> stops = rainbow.stops;
    stops.removeAt(4);
    stops[0].place = 20;
    // A preset brings stops and ends but neither a space nor a hue, so these two keep their
    // defaults.
    QCOMPARE(m_state->Mix, mixOf(MixSpace::Srgb, HueArc::Shorter, stops, false));
    QCOMPARE(m_colour1->text(), formatColourText(rainbow.colour1));
    QCOMPARE(m_colour2->text(), formatColourText(rainbow.colour2));
    // The dialog hands over text, and the state's numbers follow from the field's change handling.
    // Checking both covers the two halves of that way.
    QCOMPARE(m_state->Color1Red, qint16(rainbow.colour1.red));
    QCOMPARE(m_state->Color2Blue, qint16(rainbow.colour2.blue));

    // Every preset holds what the dialog offers.
    for (const GradientPreset &preset : gradientPresets())
        QVERIFY(preset.stops.size() <= MaxStops);
}

void tst_Form5::cancelStoresNothing_data()
{
    // Either one of the words button and close, or the object name of the control in which Escape
    // is pressed.
    QTest::addColumn<QString>("how");
    QTest::newRow("変更しない") << u"button"_s;
    QTest::newRow("close box") << u"close"_s;
    QTest::newRow("Escape on an option button") << u"Option2"_s;
    QTest::newRow("Escape in a colour field") << u"Text1_0"_s;
    QTest::newRow("Escape in a place field") << u"Text2_0"_s;
    QTest::newRow("Escape on 削除") << u"Command4_0"_s;
}

void tst_Form5::cancelStoresNothing()
{
    QFETCH(QString, how);

    const GradientMix before = mixOf(MixSpace::Oklab, HueArc::Shorter, {{Blue, 40}}, false);
    m_state->Mix = before;
    Form5 *d = open();
    // Space, blanks, stops, ends and a place are changed first, so that a cancel which stored any
    // of them would be noticed.
    click(d->Option3);
    click(d->Check1);
    QTest::mouseClick(d->Command5[1], Qt::LeftButton);
    d->Text2[0]->setText(u"99"_s);

    verifyCancelled(*d, d->Command1, d->Command2, how);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_state->Mix, before);
    QCOMPARE(m_colour1->text(), u"000000"_s);
    QCOMPARE(m_colour2->text(), u"FFFFFF"_s);

    // The new dialog must show the stored mix and the main window's ends, with no trace of the
    // preset chosen before the cancel.
    d = open();
    QVERIFY(d->Option2->isChecked());
    QCOMPARE(d->stopCount(), 1);
    QCOMPARE(d->Text2[0]->text(), u"40"_s);
    QCOMPARE(d->Label1->text(), u"色１ 000000"_s);
}

void tst_Form5::enterPressesOnlyTheFocusedButton_data()
{
    addEnterRows({"Option1", "Check1", "Text1_0", "Text2_0", "Command5_0"});
}

void tst_Form5::enterPressesOnlyTheFocusedButton()
{
    QFETCH(QString, focus);
    QFETCH(bool, keypad);
    QFETCH(int, result);

    // Without a stop the first row would be hidden, and its two fields could not take the focus.
    m_state->Mix.Stops = {{Red, 50}};
    Form5 *d = open();
    // This change tells apply and cancel apart, as the stored value becomes true only if the
    // dialog was accepted.
    click(d->Check1);
    pressEnterOn(*d, focus, keypad);
    if (QTest::currentTestFailed())
        return;

    // A negative result stands for an Enter that leaves the dialog open. The control's own state
    // must then be unchanged and nothing stored.
    if (result < 0) {
        QVERIFY(d->isVisible());
        QVERIFY(d->Check1->isChecked());
        // A preset's button takes Enter as Space, as every button does.
        QCOMPARE(d->stopCount(), focus == u"Command5_0"_s ? 5 : 1);
        QCOMPARE(m_state->Mix.BlanksUncoloured, false);
        return;
    }
    QVERIFY(!d->isVisible());
    QCOMPARE(d->result(), result);
    QCOMPARE(m_state->Mix.BlanksUncoloured, result == QDialog::Accepted);
}

void tst_Form5::tabOrder()
{
    m_state->Mix = mixOf(MixSpace::Oklch, HueArc::Shorter, {{Red, 20}, {Blue, 80}}, false);
    Form5 *d = open();
    QCOMPARE(QApplication::focusWidget(), d->Option3);
    // Tab stops at the chosen option of each group, then goes along the rows.
    QList<QWidget *> order{d->Option4,  d->Text1[0], d->Text2[0],    d->Command4[0],
                           d->Text1[1], d->Text2[1], d->Command4[1], d->Command3};
    // The presets are taken from the dialog's own list, so the expected order follows it when a
    // preset is added.
    for (PushButton *preset : std::as_const(d->Command5))
        order << preset;
    // The last Tab leads back to the starting option, which closes the ring and shows that no
    // control was left out at the end.
    order << d->Check1 << d->Command1 << d->Command2 << d->Option3;
    for (QWidget *expected : order) {
        // The key goes to the control that holds the focus and not to the expected one, so a wrong
        // step shows at the very place it happens.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), expected);
    }
    // With sRGB the hue's group is greyed and Tab passes it by.
    QTest::keyClick(d->Option3, Qt::Key_Up);
    // An arrow key moves the focus and the choice together, so two steps up lead from OKLCH over
    // OKLab to sRGB. The first step already greys the hue's group.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QTRY_COMPARE(QApplication::focusWidget(), d->Option1);
    QVERIFY(d->Option1->isChecked());
    QTest::keyClick(d->Option1, Qt::Key_Tab);
    // Option4 came here in the first round. Now that its group is greyed, Tab goes straight on to
    // the first row.
    QTRY_COMPARE(QApplication::focusWidget(), d->Text1[0]);
}

void tst_Form5::placeFieldTakesDigitsAndAPoint()
{
    m_state->Mix.Stops = {{Red, 50}};
    Form5 *d = open();
    QLineEdit *field = d->Text2[0];
    typeInto(field, u"a-+ ,e12.5x"_s);
    // Of the eleven keys typed just 1, 2, the point and 5 get through. The minus, the comma and
    // the e of an exponent are dropped, although some number formats know them.
    QCOMPARE(field->text(), u"12.5"_s);
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(field->text(), u"12."_s);
    // A digit from the keypad comes with a modifier, and a filter that refused every key with one
    // would drop it.
    QTest::keyClick(field, Qt::Key_7, Qt::KeypadModifier);
    QCOMPARE(field->text(), u"12.7"_s);
    // A paste is not typed, and is held to a few characters.
    field->selectAll();
    QGuiApplication::clipboard()->setText(QString(10'000, u'9'));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    // The ten thousand digits are cut to 16. The paste passes by the key filter, so wrong text can
    // still reach the field and has to be caught on applying.
    QCOMPARE(field->text(), QString(16, u'9'));
}

void tst_Form5::placeTextOnApply_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // Used in the valid rows only, while the 0.0 of the others just fills the column.
    QTest::addColumn<double>("place");

    QTest::newRow("a whole place") << "40" << true << 40.0;
    QTest::newRow("blanks around") << " 40 " << true << 40.0;
    QTest::newRow("a fraction") << "12.5" << true << 12.5;
    QTest::newRow("the start") << "0" << true << 0.0;
    QTest::newRow("the end") << "100" << true << 100.0;
    // Minus zero lies within the range, as it compares equal to zero, and is taken as the start.
    QTest::newRow("minus zero is the start") << "-0" << true << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("beyond the end") << "100.5" << false << 0.0;
    QTest::newRow("before the start") << "-1" << false << 0.0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0;
    QTest::newRow("a letter") << "5a" << false << 0.0;
    QTest::newRow("no number") << "nan" << false << 0.0;
    QTest::newRow("infinite") << "inf" << false << 0.0;
    QTest::newRow("full-width digits") << "５０" << false << 0.0;
}

void tst_Form5::placeTextOnApply()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, place);

    m_state->Mix.Stops = {{Red, 10}, {Blue, 90}};
    Form5 *d = open();
    // The text in question is the only thing that can stop this setting from being stored, which
    // makes it the witness for both outcomes.
    click(d->Check1);
    QLineEdit *field = d->Text2[1];
    typeInto(field, QString());
    // The text is pasted because typing would drop the signs, blanks and letters that the rows are
    // about. The check that follows makes sure that it arrived whole.
    QGuiApplication::clipboard()->setText(text);
    if (!text.isEmpty())
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(field->text(), text);

    QString message;
    // A message box runs its own event loop inside the click, so it has to be answered from the
    // callback while the click has not yet returned. The result tells whether a box came up.
    const bool told =
        actOnModalDialog<QMessageBox>([&] { QTest::mouseClick(d->Command1, Qt::LeftButton); },
                                      [&](QMessageBox *box) {
                                          message = box->text();
                                          box->button(QMessageBox::Ok)->click();
                                      });
    if (valid) {
        QVERIFY(!told);
        QVERIFY(!d->isVisible());
        QList<ColourStop> stops{{Red, 10}, {Blue, place}};
        // Stored stops are in order of place, so blue comes before red when it lies below 10, as
        // it does in the rows with 0 and -0.
        if (place < 10)
            std::swap(stops[0], stops[1]);
        QCOMPARE(m_state->Mix, mixOf(MixSpace::Srgb, HueArc::Shorter, stops, true));
        return;
    }
    // Nothing is stored, the other settings neither; the field is shown.
    QVERIFY(told);
    QCOMPARE(message, Form5::PlaceRangeMessage);
    QVERIFY(d->isVisible());
    QCOMPARE(m_state->Mix.BlanksUncoloured, false);
    // The closed box leaves the dialog to become active again, and the application has no focus
    // widget until one of its windows is active.
    d->activateWindow();
    QTRY_COMPARE(QApplication::focusWidget(), field);
    // The refused text is selected as a whole, so typing replaces it at once.
    QCOMPARE(field->selectedText(), text);
}

void tst_Form5::colourFieldsAreTheMainWindows()
{
    m_state->Mix.Stops = {{Red, 50}};
    Form5 *d = open();
    QVERIFY(qobject_cast<ColourField *>(d->Text1[0]));
    // Typed: only hexadecimal digits; six of them store the colour and
    // paint the swatch, and leaving the field completes the text.
    typeInto(d->Text1[0], u"g1z2h"_s);
    QCOMPARE(d->Text1[0]->text(), u"12"_s);
    // The four digits follow the 12 already there and come out in capitals. With the sixth digit
    // the colour is complete, and the swatch follows while the field still has the focus.
    QTest::keyClicks(d->Text1[0], u"abcd"_s);
    QCOMPARE(d->Label3[0]->palette().color(QPalette::Window), QColor(0x12, 0xAB, 0xCD));
    // The only stop lies at 50, so the mix at 0.5 is exactly the stop's colour.
    QCOMPARE(formatColourText(d->shownMix().colourAt(0.5)), u"12ABCD"_s);
    QTest::keyClick(d->Text1[0], Qt::Key_Backspace);
    // The backspace has left 12ABC, and leaving the field fills it up with a zero on the right to
    // 12ABC0.
    QTest::keyClick(d->Text1[0], Qt::Key_Tab);
    QCOMPARE(d->Text1[0]->text(), u"12ABC0"_s);
    QTest::mouseClick(d->Command1, Qt::LeftButton);
    QCOMPARE(m_state->Mix.Stops, (QList<ColourStop>{{{0x12, 0xAB, 0xC0}, 50}}));
}

// The chooser of the main window's swatches, over this dialog and opened on
// the stop's own colour; the component keeps the properties the main
// window's commands gave it.
void tst_Form5::chooserFromTheSwatchAndTheField()
{
    m_state->Mix.Stops = {{Red, 30}, {Blue, 60}};
    Form5 *d = open();
    // A value unlike every colour in this test, so a dialog that left its own colour or flags in
    // the shared component would be noticed.
    m_chooser.Color = 0x445566;
    m_chooser.Flags = 0;
    // The answer is set beforehand, because the click on the swatch returns only after the chooser
    // has been answered.
    m_chooser.answerColor(QColor(0x12, 0x34, 0x56));
    QTest::mouseClick(d->Label3[1], Qt::LeftButton);
    QCOMPARE(d->Text1[1]->text(), u"123456"_s);
    QCOMPARE(d->Label3[1]->palette().color(QPalette::Window), QColor(0x12, 0x34, 0x56));
    QCOMPARE(m_chooser.shown.size(), 1);
    QCOMPARE(m_chooser.shown.back().kind, FakeCommonDialog::Kind::Color);
    // The chooser must belong to this dialog and not to the owner behind it, even though the
    // component is shared.
    QCOMPARE(m_chooser.shown.back().window, static_cast<QWidget *>(d));
    QCOMPARE(m_chooser.shown.back().initialColour, QColor(0, 0, 255));
    QCOMPARE(m_chooser.Color, 0x445566);
    QCOMPARE(m_chooser.Flags, 0);
    // And from the field with Alt+Down; a cancel changes nothing.
    m_chooser.answerCancel();
    d->Text1[0]->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), d->Text1[0]);
    QTest::keyClick(d->Text1[0], Qt::Key_Down, Qt::AltModifier);
    // The count tells that the key did open the chooser. The unchanged text alone would also be
    // there if nothing had happened.
    QCOMPARE(m_chooser.shown.size(), 2);
    QCOMPARE(m_chooser.shown.back().initialColour, QColor(255, 0, 0));
    QCOMPARE(d->Text1[0]->text(), u"FF0000"_s);

    QTest::mouseClick(d->Command1, Qt::LeftButton);
    QCOMPARE(m_state->Mix.Stops, (QList<ColourStop>{{Red, 30}, {{0x12, 0x34, 0x56}, 60}}));
}

// The strip shows the mix as the controls give it, column by column.
void tst_Form5::stripShowsTheMix()
{
    const ColourComponents end1{255, 0, 0};
    const ColourComponents end2{0, 0, 255};
    // Has to come before the dialog under test is opened, as that one reads the ends from what
    // this leaves behind.
    setEnds(end1, end2);
    m_state->Mix.Stops = {{Green, 40}};
    Form5 *d = open();

    // Where the strip's picture differs from the mix; empty where it does not.
    auto mismatch = [d](const ColourMix &mix) {
        const QImage picture = d->Picture1->grab().toImage();
        // One pixel on each side is the frame, so the mix starts at column 1 of the picture.
        const int inner = d->Picture1->width() - 2;
        // The samples are the first and last column, a quarter, the middle, and two fifths, where
        // the stop at 40 lies. With 101 inner columns that would be column 40, and 40 / 100 = 0.4.
        // Dividing by the count less one makes the last column exactly 1.
        for (int x : {0, inner / 4, inner * 2 / 5, inner / 2, inner - 1}) {
            const QString expected = formatColourText(mix.colourAt(double(x) / (inner - 1)));
            const QString shown =
                formatColourText(fromQColor(picture.pixelColor(1 + x, picture.height() / 2)));
            if (shown != expected)
                return QStringLiteral("at %1: %2, not %3").arg(x).arg(shown, expected);
        }
        return QString();
    };
    // An empty text means that the columns agree. Comparing texts instead of a bool puts the
    // column and both colours into the failure message.
    QCOMPARE(mismatch(ColourMix(end1, end2, {{Green, 40}}, MixSpace::Srgb, HueArc::Shorter)),
             QString());
    click(d->Option3);
    click(d->Option5);
    QCOMPARE(mismatch(ColourMix(end1, end2, {{Green, 40}}, MixSpace::Oklch, HueArc::Longer)),
             QString());
    // A place typed moves the stop; one that is no number stands out of it.
    typeInto(d->Text2[0], u"70"_s);
    // The strip follows the typing without an apply, so the new place counts as soon as it is a
    // number.
    QCOMPARE(mismatch(ColourMix(end1, end2, {{Green, 70}}, MixSpace::Oklch, HueArc::Longer)),
             QString());
    typeInto(d->Text2[0], u"."_s);
    // A lone point passes the key filter but is no number, so the strip is drawn from the two ends
    // alone and the stop stays in the list.
    QCOMPARE(mismatch(ColourMix(end1, end2, {}, MixSpace::Oklch, HueArc::Longer)), QString());
    // A preset's ends, at the strip's ends.
    QTest::mouseClick(d->Command5[2], Qt::LeftButton);
    // Buttons and presets share their index. The space and the hue chosen before still hold, since
    // a preset leaves them alone.
    const GradientPreset &sea = gradientPresets().at(2);
    QCOMPARE(
        mismatch(ColourMix(sea.colour1, sea.colour2, sea.stops, MixSpace::Oklch, HueArc::Longer)),
        QString());
}

void tst_Form5::ctrlKOpensModalDialogBuiltAnew()
{
    TestForm1 form(*m_state);
    QVERIFY(showActive(&form));
    QVERIFY(form.SetGradient->isEnabled());
    QCOMPARE(form.SetGradient->text(), u"グラデーション(&K)"_s);
    QCOMPARE(form.SetGradient->shortcut(), QKeySequence(u"Ctrl+K"_s));

    // From each control of the main window, the boxes and fields included,
    // where Ctrl+K deletes nothing.
    for (QWidget *from : std::initializer_list<QWidget *>{form.Text1, form.Text2, form.Command1,
                                                          form.Text3, form.Text4}) {
        QVERIFY(showActive(&form)); // as the closed dialog hands it back
        // Set anew in each round, so the check at the end of the round sees any change the
        // shortcut made to the text.
        setBoxText(form.Text1, u"abc"_s);
        from->setFocus();
        // The value is empty if no dialog opened. It records what can no longer be asked of the
        // dialog afterwards, such as its owner and its first focus.
        const std::optional<ModalOpening> opening =
            openModalDialog<Form5>([&] { QTest::keySequence(from, QKeySequence(u"Ctrl+K"_s)); },
                                   [](Form5 *d) {
                                       // The choice made and then given up by Escape must not
                                       // appear in the next round, which again expects the focus
                                       // on Option1.
                                       click(d->Option2);
                                       QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                                   });
        QVERIFY2(opening, qPrintable(from->objectName()));
        QVERIFY(opening->destroyed);
        QVERIFY(opening->modal);
        QCOMPARE(opening->owner, static_cast<QObject *>(&form));
        QCOMPARE(opening->focus, u"Option1"_s);
        QCOMPARE(m_state->Mix, GradientMix{});
        QCOMPARE(boxText(form.Text1), u"abc"_s);
    }

    // Noted inside the callback and checked outside, because the dialog is gone once the call
    // returns.
    bool startedOnSrgb = false;
    QVERIFY(actOnModalDialog<Form5>([&] { form.SetGradient->trigger(); },
                                    [&](Form5 *d) {
                                        startedOnSrgb = d->Option1->isChecked();
                                        click(d->Option2);
                                        QTest::mouseClick(d->Command1, Qt::LeftButton);
                                    }));
    QVERIFY(startedOnSrgb);
    QCOMPARE(m_state->Mix.Space, MixSpace::Oklab);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

// A start converts as designed, byte for byte, and so it does after both
// dialogs were applied at once.
void tst_Form5::freshStartIsTheDesignsOutput()
{
    TestForm1 form(*m_state);
    QVERIFY(showActive(&form));
    // The source mixes letters, a line break, a plain blank, a full-width blank, a tab and a kana,
    // so the comparison covers more than coloured letters.
    const QString source = u"abc\r\n \u3000\tあ"_s;
    setBoxText(form.Text1, u"abc"_s);
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    // Three letters lie at 0, 0.5 and 1 of the way from black to white. The middle one is 255 / 2
    // = 127.5, rounded to 128, which is 80 in hexadecimal.
    QCOMPARE(boxText(form.Text2), u"<font color=#000000>a</font><font color=#808080>b</font>"
                                  "<font color=#FFFFFF>c</font>"_s);
    setBoxText(form.Text1, source);
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    // The expected text comes straight from the generator with the two ends as numbers, past the
    // dialogs and the state.
    const QString design = GenerateGradientMarkup(source, 0, 0, 0, 255, 255, 255, 0, 0, 0).text;
    QCOMPARE(boxText(form.Text2), design);

    // Both dialogs are applied untouched. Each must write back exactly the default settings, or
    // the conversion after them would differ.
    QVERIFY(
        actOnModalDialog<Form5>([&] { form.SetGradient->trigger(); },
                                [](Form5 *d) { QTest::mouseClick(d->Command1, Qt::LeftButton); }));
    QVERIFY(
        actOnModalDialog<Form4>([&] { form.SetSave->trigger(); },
                                [](Form4 *d) { QTest::mouseClick(d->Command1, Qt::LeftButton); }));
    QCOMPARE(m_state->Mix, GradientMix{});
    QCOMPARE(m_state->Format, SaveFormat{});
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    QCOMPARE(boxText(form.Text2), design);
}

void tst_Form5::mixTakesEffectAtNextConversion_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("perLine");
    QTest::addColumn<bool>("foldBack");
    QTest::addColumn<int>("steps");
    QTest::addColumn<OutputForm>("form");
    QTest::addColumn<bool>("merge");
    QTest::addColumn<bool>("shortColours");
    QTest::addColumn<bool>("blanks");

    const QString letters = u"Quorvane の虹 色"_s;
    // The second text has an empty line and a line of blanks only, which matter when colours go by
    // line and blanks get none.
    const QString lines = u"one\r\n\r\ntwo\r\n \u3000\r\nthree\r\nfour"_s;
    const OutputForm forms[] = {OutputForm::FontTags, OutputForm::SpanStyles, OutputForm::BBCode,
                                OutputForm::Mfm};
    // Each of the four forms gets three rows, and one more row after the loop turns on everything
    // but lines and steps, which makes 13.
    for (OutputForm form : forms) {
        const char *name = form == OutputForm::FontTags     ? "font"
                           : form == OutputForm::SpanStyles ? "HTML5"
                           : form == OutputForm::BBCode     ? "BBCode"
                                                            : "MFM";
        QTest::addRow("%s per character", name)
            << letters << false << false << 0 << form << false << false << false;
        QTest::addRow("%s per line, fold-back, blanks", name)
            << lines << true << true << 0 << form << false << false << true;
        QTest::addRow("%s 4 steps, merged, short", name)
            << letters << false << false << 4 << form << true << true << false;
    }
    QTest::newRow("font, fold-back, blanks, short, merged")
        << letters << false << true << 0 << OutputForm::FontTags << true << true << true;
}

// 実行 writes the model's colours, in every mode and form: OKLCH through
// the rainbow's stops from its own ends.
void tst_Form5::mixTakesEffectAtNextConversion()
{
    QFETCH(QString, source);
    QFETCH(bool, perLine);
    QFETCH(bool, foldBack);
    QFETCH(int, steps);
    QFETCH(OutputForm, form);
    QFETCH(bool, merge);
    QFETCH(bool, shortColours);
    QFETCH(bool, blanks);

    TestForm1 form1(*m_state);
    QVERIFY(showActive(&form1));
    setBoxText(form1.Text1, source);
    // The state keeps its switches as numbers. The settings built further down must use the same
    // values, -1 for lines and 1 for fold-back.
    m_state->PerLine = perLine ? -1 : 0;
    m_state->FoldBack = foldBack ? 1 : 0;
    m_state->StepCount = qint16(steps);
    m_state->Format.Form = form;
    m_state->Format.MergeColours = merge;
    m_state->Format.ShortColours = shortColours;
    // This first run still uses the default mix. Its text shows later that closing the dialog
    // changes nothing by itself and that the new mix does make a difference.
    QTest::mouseClick(form1.Command1, Qt::LeftButton);
    const QString before = boxText(form1.Text2);

    QVERIFY(actOnModalDialog<Form5>([&] { form1.SetGradient->trigger(); },
                                    [blanks](Form5 *d) {
                                        // OKLCH is chosen before the preset, which must leave that
                                        // choice alone.
                                        click(d->Option3);
                                        QTest::mouseClick(d->Command5.front(), Qt::LeftButton);
                                        if (blanks)
                                            click(d->Check1);
                                        QTest::mouseClick(d->Command1, Qt::LeftButton);
                                    }));
    // The result box keeps what the last 実行 wrote.
    QCOMPARE(boxText(form1.Text2), before);
    QTest::mouseClick(form1.Command1, Qt::LeftButton);

    const GradientPreset &rainbow = gradientPresets().front();
    // The same settings are built by hand, without the dialog or the state's mix. Equal texts then
    // show that both carried every value over.
    GradientSettings settings{rainbow.colour1, rainbow.colour2, qint16(foldBack ? 1 : 0),
                              qint16(steps), qint16(perLine ? -1 : 0)};
    settings.space = MixSpace::Oklch;
    settings.stops = rainbow.stops;
    settings.blanksUncoloured = blanks;
    MarkupOptions options;
    // Taken from the state, as no row of the table sets it.
    options.escape = m_state->Format.EscapeMarks;
    options.mergeSameColours = merge;
    options.shortColours = shortColours;
    const GradientMarkup expected = generateMarkup(source, settings, form, options);
    QVERIFY(!expected.overflow);
    QCOMPARE(boxText(form1.Text2), expected.text);
    // Without this, a dialog whose mix never reached the conversion could pass wherever both mixes
    // happened to give the same text.
    QVERIFY(expected.text != before);
    QCOMPARE(form1.Text2->palette().color(QPalette::Text), QColor(Qt::black));

    // The units in the rainbow's colours: per character without fold-back
    // the walk takes the mix at i / (n - 1).
    if (form == OutputForm::FontTags && !perLine && !foldBack && steps == 0 && !merge &&
        !shortColours && !blanks) {
        // Reading the colours back from the markup checks them against the mix itself and not
        // against the generator that wrote them. This works for the plain row only, where each
        // unit has a tag with a full colour.
        const std::optional<QList<GradientRun>> runs = readFontMarkup(expected.text);
        QVERIFY(runs);
        const ColourMix mix(rainbow.colour1, rainbow.colour2, rainbow.stops, MixSpace::Oklch,
                            HueArc::Shorter);
        QList<ColourComponents> colours;
        // A line break carries no colour and takes no step on the way, so it must not be counted.
        for (const GradientRun &run : *runs)
            if (!run.lineBreak)
                colours << run.colour;
        // With 13 colours the divisor is 12, so the first is taken at 0, the seventh at 6 / 12 =
        // 0.5 and the last at 1. The two checks after the loop rest on this, as 0 and 1 give the
        // ends themselves.
        for (qsizetype i = 0; i < colours.size(); ++i)
            QCOMPARE(colours[i], mix.colourAt(double(i) / double(colours.size() - 1)));
        QCOMPARE(colours.front(), rainbow.colour1);
        QCOMPARE(colours.back(), rainbow.colour2);
    }
}

QUORVANE_GUI_TEST_MAIN(tst_Form5)

#include "tst_form5.moc"
