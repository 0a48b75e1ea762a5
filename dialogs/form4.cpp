/*
 * Builds a fixed-size dialog over one SaveFormat in the shared state, and replaces that value as a
 * whole when the user applies. The constructor creates the controls, then shows the stored format
 * in them, and only then connects the form options, so that filling the dialog does not count as a
 * choice. While it is open, the widgets alone hold the user's edits; a newly chosen form resets
 * the escape box and enables or greys the code page group. The table of forms ties each option
 * button to its value by index, both when the state is shown and when the choice is read back.
 */
#include "dialogs/form4.h"

#include "ui/designframe.h"
#include "ui/appstate.h"
#include "ui/design.h"
#include "ui/pushbutton.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>

namespace {

const QColor Background(0xFF, 0xE0, 0xC0);

// The forms in the order of their option buttons, Option1 to Option4.
constexpr OutputForm Forms[] = {OutputForm::FontTags, OutputForm::SpanStyles, OutputForm::BBCode,
                                OutputForm::Mfm};

} // namespace

Form4::Form4(AppState &state, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_state(state)
{
    // The state is held by reference, so it must outlive the dialog.
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("保存形式"));
    setAccessibleName(QStringLiteral("保存形式"));
    setWindowIcon(programIcon());
    // The mode dialog's look; what cannot be chosen for the form is greyed.
    setBackgroundColour(this, Background);
    // The palette is copied after the background is set and changed only in its disabled text
    // colour, so the other colours stay as they are.
    QPalette greyed = palette();
    greyed.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    setPalette(greyed);

    // Placed as the mode dialog is, a little above and to the left of it,
    // beside the main window, and sized to hold its buttons with the mode
    // dialog's margins.
    setFixedSize(fromTwips(0, 0, 6030, 4305).size());

    // The order matters: filling uses the control pointers that building assigns, and placing
    // comes last because fitting the captions may have changed the dialog's size.
    buildControls();
    fillFromState();
    placeBesideOwner(this, 1950, 2400);
}

Form4::~Form4() = default;

void Form4::buildControls()
{
    auto frame = [this](const char *name, const QString &caption, const QString &accessible,
                        QRect place) {
        auto *f = new DesignFrame(caption, this);
        f->setObjectName(QLatin1String(name));
        f->setAccessibleName(accessible);
        f->setGeometry(place);
        return f;
    };
    // The option buttons and check boxes belong to their frames, which makes
    // each frame's option buttons one group; their places are the dialog's.
    auto control = [](auto *c, const char *name, QGroupBox *frame, QRect place) {
        c->setObjectName(QLatin1String(name));
        c->setAccessibleName(c->text());
        // A child's geometry counts from its parent's corner, so the frame must already have its
        // place. Option5, at 3630, 600 twips on the dialog, lands 210 right of and 285 below the
        // corner of Frame2 at 3420, 315.
        c->setGeometry(place.translated(-frame->pos()));
        setIndicatorColours(c, Background);
        fitCaption(c);
        return c;
    };
    auto option = [&control](const char *name, const QString &caption, QGroupBox *frame,
                             QRect place) {
        return control(new QRadioButton(caption, frame), name, frame, place);
    };
    auto check = [&control](const char *name, const QString &caption, QGroupBox *frame,
                            QRect place) {
        return control(new QCheckBox(caption, frame), name, frame, place);
    };
    auto button = [this](const char *name, const QString &caption, QRect place) {
        auto *b = new PushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAccessibleName(caption);
        b->setGeometry(place);
        return b;
    };

    Frame1 = frame("Frame1", QStringLiteral("　形式　"), QStringLiteral("形式"),
                   fromTwips(210, 315, 3000, 1920));
    Option1 = option("Option1", QStringLiteral("HTML（font タグ）"), Frame1,
                     fromTwips(420, 600, 2640, 330));
    Option2 = option("Option2", QStringLiteral("HTML5（span と style）"), Frame1,
                     fromTwips(420, 960, 2640, 330));
    Option3 = option("Option3", QStringLiteral("BBCode"), Frame1, fromTwips(420, 1320, 2640, 330));
    Option4 = option("Option4", QStringLiteral("Misskey（MFM）"), Frame1,
                     fromTwips(420, 1680, 2640, 330));

    // Check3 is a child of this frame too, so disabling the frame greys the declaration together
    // with both encodings.
    Frame2 = frame("Frame2", QStringLiteral("　文字コード（HTML）　"),
                   QStringLiteral("文字コード（HTML）"), fromTwips(3420, 315, 2400, 1920));
    Option5 = option("Option5", QStringLiteral("UTF-8"), Frame2, fromTwips(3630, 600, 1950, 330));
    Option6 =
        option("Option6", QStringLiteral("Shift_JIS"), Frame2, fromTwips(3630, 960, 1950, 330));
    Check3 = check("Check3", QStringLiteral("文字コードを宣言する"), Frame2,
                   fromTwips(3630, 1470, 2040, 435));

    Frame3 = frame("Frame3", QStringLiteral("　その他　"), QStringLiteral("その他"),
                   fromTwips(210, 2445, 5610, 960));
    Check1 = check("Check1", QStringLiteral("記号をエスケープする"), Frame3,
                   fromTwips(420, 2760, 2640, 435));
    Check2 = check("Check2", QStringLiteral("同じ色をまとめる"), Frame3,
                   fromTwips(3630, 2760, 2040, 435));

    Command1 = button("Command1", QStringLiteral("変更する"), fromTwips(1275, 3660, 1380, 435));
    Command2 = button("Command2", QStringLiteral("変更しない"), fromTwips(3375, 3660, 1380, 435));

    // Captions whole in the desktop's font; the dialog grows if it must.
    for (QWidget *caption :
         std::initializer_list<QWidget *>{Frame1, Frame2, Frame3, Command1, Command2})
        fitCaption(caption);

    // Tab stops at the chosen option of each group; the arrow keys move
    // within it.
    const QList<QWidget *> order{Option1, Option2, Option3, Option4,  Option5, Option6,
                                 Check3,  Check1,  Check2,  Command1, Command2};
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);

    connect(Command1, &QPushButton::clicked, this, &Form4::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form4::Command2_Click);
}

void Form4::fillFromState()
{
    const SaveFormat &format = m_state.Format;
    QRadioButton *const options[] = {Option1, Option2, Option3, Option4};
    // Index i pairs a form with its button: BBCode is Forms[2], so Option3 is checked. Reordering
    // one array without the other would show and store the wrong form.
    for (int i = 0; i < 4; ++i)
        options[i]->setChecked(Forms[i] == format.Form);
    // This is the stored flag, which may differ from the form's default if the user changed it
    // before.
    Check1->setChecked(format.EscapeMarks);
    Check2->setChecked(format.MergeColours);
    Option5->setChecked(format.Encoding == SaveEncoding::Utf8);
    Option6->setChecked(format.Encoding == SaveEncoding::ShiftJis);
    Check3->setChecked(format.DeclareEncoding);
    Frame2->setEnabled(isHtmlForm(format.Form));

    // Connected once the state is shown: from here on a form chosen is the
    // user's choice.
    for (int i = 0; i < 4; ++i) {
        // The lambda runs long after the loop has ended, so it takes its form by value. Moving
        // from Option1 to Option3 toggles both buttons, and the test for checked lets only Option3
        // act.
        const OutputForm form = Forms[i];
        connect(options[i], &QRadioButton::toggled, this, [this, form](bool checked) {
            if (checked)
                FormOption_Click(form);
        });
    }
    for (QRadioButton *option : options) {
        if (option->isChecked())
            option->setFocus();
    }
}

OutputForm Form4::chosenForm() const
{
    const QRadioButton *const options[] = {Option1, Option2, Option3, Option4};
    for (int i = 0; i < 4; ++i) {
        if (options[i]->isChecked())
            return Forms[i];
    }
    // Reached only when none of the four is checked, as after a stored form that the table lacks.
    return OutputForm::FontTags;
}

void Form4::FormOption_Click(OutputForm form)
{
    // Each change of form overwrites the box, even if the user had set it by hand; going to
    // another form and back gives the default, not the earlier setting.
    Check1->setChecked(escapesByDefault(form));
    // Disabling leaves the buttons' checked states alone, so the encoding chosen earlier is still
    // there when an HTML form is picked again.
    Frame2->setEnabled(isHtmlForm(form));
}

void Form4::Command1_Click()
{
    // The values go in by position, in the order of SaveFormat's members; two of the flags swapped
    // would still compile. The encoding and its declaration are stored for BBCode and MFM as well,
    // although their group is greyed then.
    m_state.Format = {chosenForm(), Check1->isChecked(), Check2->isChecked(),
                      Option6->isChecked() ? SaveEncoding::ShiftJis : SaveEncoding::Utf8,
                      Check3->isChecked()};
    accept();
}

void Form4::Command2_Click()
{
    // The state has not been touched up to here, so closing is all that cancelling takes.
    reject();
}
