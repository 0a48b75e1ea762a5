#include "dialogs/form4.h"

#include "dialogs/designcontrols.h"

#include "gradient/appstate.h"
#include "ui/design.h"
#include "ui/designfit.h"
#include "ui/designframe.h"
#include "ui/optiongroup.h"
#include "ui/pushbutton.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

namespace {

// The forms in the order of their option buttons, Option1 to Option4.
constexpr OutputForm Forms[] = {OutputForm::FontTags, OutputForm::SpanStyles, OutputForm::BBCode,
                                OutputForm::Mfm};

} // namespace

Form4::Form4(AppState &state, QWidget *parent)
    : QDialog(parent, DesignDialogFrame)
    , m_state(state)
{
    setUpDesignDialog(this, "Form4", QStringLiteral("保存形式"), SettingsBackground);
    // What cannot be chosen for the form is greyed.
    QPalette greyed = palette();
    greyed.setColor(QPalette::Disabled, QPalette::WindowText, DisabledText);
    setPalette(greyed);

    // Placed as the mode dialog is, a little above and to the left of it,
    // beside the main window, and sized to hold its buttons with the mode
    // dialog's margins.
    setFixedSize(fromTwips(0, 0, 6030, 4740).size());

    buildControls();
    fillFromState();
    placeBesideOwner(this, 1950, 2400);
}

Form4::~Form4() = default;

void Form4::buildControls()
{
    // The option buttons and check boxes stand at their design places on the
    // dialog, over their frames, as their children.
    Frame1 = makeFrame(this, "Frame1", QStringLiteral("　形式　"), fromTwips(210, 315, 3000, 1920));
    Option1 = makeOption(Frame1, "Option1", QStringLiteral("HTML（font タグ）"),
                         fromTwips(420, 600, 2640, 330), SettingsBackground);
    Option2 = makeOption(Frame1, "Option2", QStringLiteral("HTML5（span と style）"),
                         fromTwips(420, 960, 2640, 330), SettingsBackground);
    Option3 = makeOption(Frame1, "Option3", QStringLiteral("BBCode"),
                         fromTwips(420, 1320, 2640, 330), SettingsBackground);
    Option4 = makeOption(Frame1, "Option4", QStringLiteral("Misskey（MFM）"),
                         fromTwips(420, 1680, 2640, 330), SettingsBackground);

    Frame2 = makeFrame(this, "Frame2", QStringLiteral("　文字コード（HTML）　"),
                       fromTwips(3420, 315, 2400, 1920));
    Option5 = makeOption(Frame2, "Option5", QStringLiteral("UTF-8"),
                         fromTwips(3630, 600, 1950, 330), SettingsBackground);
    Option6 = makeOption(Frame2, "Option6", QStringLiteral("Shift_JIS"),
                         fromTwips(3630, 960, 1950, 330), SettingsBackground);
    Check3 = makeCheck(Frame2, "Check3", QStringLiteral("文字コードを宣言する"),
                       fromTwips(3630, 1470, 2040, 435), SettingsBackground);
    // Beside the declaration, what leaving it out means: a browser reads an
    // undeclared page in the code page that the server names, and in a
    // guess of its own where the server names none (windows-1252 for UTF-8,
    // mostly); the design's default, no declaration, stays.
    Label1 = new QLabel(QStringLiteral("宣言しないとサーバー次第"), Frame2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAccessibleName(Label1->text());
    Label1->setGeometry(fromTwips(3630, 1905, 2160, 285).translated(-Frame2->pos()));
    const QString undeclared = QStringLiteral(
        "宣言のないページは、文字コードを伝えないサーバーから開くと文字化けします。"
        "Shift_JIS のページは、ファイルから開いても漢字が化けることがあります。");
    Label1->setToolTip(undeclared);
    Check3->setToolTip(undeclared);
    Check3->setAccessibleDescription(undeclared);

    Frame3 =
        makeFrame(this, "Frame3", QStringLiteral("　その他　"), fromTwips(210, 2445, 5610, 1395));
    Check1 = makeCheck(Frame3, "Check1", QStringLiteral("記号をエスケープする"),
                       fromTwips(420, 2760, 2640, 435), SettingsBackground);
    Check2 = makeCheck(Frame3, "Check2", QStringLiteral("同じ色をまとめる"),
                       fromTwips(3630, 2760, 2040, 435), SettingsBackground);
    // Beyond the options that every form had from the first: a row of its own.
    Check4 = makeCheck(Frame3, "Check4", QStringLiteral("短い色コード"),
                       fromTwips(420, 3195, 2640, 435), SettingsBackground);
    Check4->setToolTip(QStringLiteral("#FF0000 を #F00 のように、桁がそろう色を 3 桁で書きます"));

    Command1 =
        makeButton(this, "Command1", QStringLiteral("変更する"), fromTwips(1275, 4095, 1380, 435));
    Command2 = makeButton(this, "Command2", QStringLiteral("変更しない"),
                          fromTwips(3375, 4095, 1380, 435));

    // Captions whole in the desktop's font; the dialog grows if it must.
    for (QWidget *caption : std::initializer_list<QWidget *>{
             Option1, Option2, Option3, Option4, Option5, Option6, Check1, Check2, Check3, Check4,
             Label1, Frame1, Frame2, Frame3, Command1, Command2})
        fitCaption(caption);

    // Tab stops at the chosen option of each group; the arrow keys move
    // within it.
    const QList<QWidget *> order{Option1, Option2, Option3, Option4, Option5,  Option6,
                                 Check3,  Check1,  Check2,  Check4,  Command1, Command2};
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    keepFocusOnChecked({Option1, Option2, Option3, Option4});
    keepFocusOnChecked({Option5, Option6});

    connect(Command1, &QPushButton::clicked, this, &Form4::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form4::Command2_Click);
}

void Form4::fillFromState()
{
    const SaveFormat &format = m_state.Format;
    QRadioButton *const options[] = {Option1, Option2, Option3, Option4};
    for (int i = 0; i < 4; ++i)
        options[i]->setChecked(Forms[i] == format.Form);
    Check1->setChecked(format.EscapeMarks);
    Check2->setChecked(format.MergeColours);
    Check4->setChecked(format.ShortColours);
    Option5->setChecked(format.Encoding == SaveEncoding::Utf8);
    Option6->setChecked(format.Encoding == SaveEncoding::ShiftJis);
    Check3->setChecked(format.DeclareEncoding);
    Frame2->setEnabled(isHtmlForm(format.Form));

    // Connected once the state is shown: from here on a form chosen is the
    // user's choice.
    for (int i = 0; i < 4; ++i) {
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
    SaveFormat format;
    format.Form = chosenForm();
    format.EscapeMarks = Check1->isChecked();
    format.MergeColours = Check2->isChecked();
    format.Encoding = Option6->isChecked() ? SaveEncoding::ShiftJis : SaveEncoding::Utf8;
    format.DeclareEncoding = Check3->isChecked();
    format.ShortColours = Check4->isChecked();
    m_state.Format = format;
    accept();
}

void Form4::Command2_Click()
{
    // The state has not been touched up to here, so closing is all that cancelling takes.
    reject();
}
