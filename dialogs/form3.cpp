#include "dialogs/form3.h"

#include "dialogs/designcontrols.h"

#include "gradient/appstate.h"
#include "ui/design.h"
#include "ui/designfit.h"
#include "ui/designframe.h"
#include "ui/filteredlineedit.h"
#include "ui/optiongroup.h"
#include "ui/pushbutton.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// What the step field keeps of a pasted or dropped text, in characters.
constexpr qsizetype MaxPastedStepText = 32;

// The character code that a typed backspace carries.
constexpr int Backspace = 8;

// The step field's own font, at the design's font size; it keeps its size
// to the desktop's font.
constexpr qreal StepFontSize = 9.75;

// The step field: as tall as its font needs and as wide as five digits,
// the most that a step count has, so that a larger font grows it.
class StepField : public FilteredLineEdit
{
public:
    using FilteredLineEdit::FilteredLineEdit;

    QSize sizeHint() const override
    {
        const QFontMetrics metrics = fontMetrics();
        int widest = 0;
        for (QChar digit : QStringLiteral("0123456789"))
            widest = std::max(widest, metrics.horizontalAdvance(digit));
        QStyleOptionFrame option;
        initStyleOption(&option);
        const QRect inside = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
        // Qt's field keeps 2 pixels each side of its text, and one for the cursor.
        const int cursor = style()->pixelMetric(QStyle::PM_TextCursorWidth, &option, this);
        return QSize(5 * widest + 2 * 2 + cursor + width() - inside.width(),
                     metrics.height() + height() - inside.height());
    }
};

} // namespace

Form3::Form3(AppState &state, QWidget *parent)
    : QDialog(parent, DesignDialogFrame)
    , m_state(state)
{
    setUpDesignDialog(this, "Form3", QStringLiteral("変換モード設定画面"), SettingsBackground);

    // The design's outer size is 4620 x 3450 twips; inside a dialog frame
    // that leaves the width below, and the height is the one that holds the
    // buttons with a margin under them like the one above the frames.
    setFixedSize(302, 225);

    buildControls();
    fillFromState();
    placeBesideOwner(this, 2430, 2775);
}

Form3::~Form3() = default;

void Form3::buildControls()
{
    // The option buttons and the check box stand at their design places on
    // the dialog, over their frames, as their children.
    Frame1 =
        makeFrame(this, "Frame1", QStringLiteral("　変換単位　"), fromTwips(210, 315, 2010, 960));
    Frame2 = makeFrame(this, "Frame2", QStringLiteral("　階調　"), fromTwips(2520, 315, 1905, 960));
    Frame3 =
        makeFrame(this, "Frame3", QStringLiteral("　その他　"), fromTwips(210, 1575, 4215, 960));

    Option1 = makeOption(Frame1, "Option1", QStringLiteral("文字ごと"),
                         fromTwips(525, 525, 1065, 330), SettingsBackground);
    Option2 = makeOption(Frame1, "Option2", QStringLiteral("行ごと"),
                         fromTwips(525, 840, 1065, 330), SettingsBackground);
    Option1->setChecked(true);

    // The design's KeyPress handler is the field's rule for typed characters;
    // with the input method off, full-width digits never reach it.
    auto keyPress = [this](QChar typed) {
        int keyAscii = typed.unicode();
        Text1_KeyPress(keyAscii);
        return keyAscii != 0;
    };
    Text1 = new StepField(QStringLiteral("0"), keyPress, Frame2);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setAccessibleName(QStringLiteral("段階数"));
    Text1->setGeometry(fromTwips(315, 315, 750, 330));
    Text1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setStepFieldFont();
    // The design's white with black digits, on a dark theme too.
    setFieldColours(Text1, Qt::white);
    Text1->setMaxLength(std::numeric_limits<int>::max()); // no limit of its own
    // A paste is held to more than any step count takes with blanks around
    // it, so that no flood can stall the field.
    Text1->setHold([](QStringView pasted) {
        return pasted.first(std::min<qsizetype>(pasted.size(), MaxPastedStepText)).toString();
    });

    Label1 = new QLabel(QStringLiteral("段階"), Frame2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAccessibleName(QStringLiteral("段階"));
    Label1->setGeometry(fromTwips(1155, 420, 645, 330));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Check1 = makeCheck(Frame3, "Check1", QStringLiteral("グラデーションを折り返す"),
                       fromTwips(525, 1890, 2850, 435), SettingsBackground);

    Command1 =
        makeButton(this, "Command1", QStringLiteral("変更する"), fromTwips(525, 2730, 1380, 435));
    Command2 = makeButton(this, "Command2", QStringLiteral("変更しない"),
                          fromTwips(2835, 2730, 1275, 435));
    // Every caption whole in the desktop's font; the dialog grows if it must.
    for (QWidget *caption : std::initializer_list<QWidget *>{
             Option1, Option2, Check1, Text1, Label1, Frame1, Frame2, Frame3, Command1, Command2})
        fitCaption(caption);

    // Tab stops at the chosen unit only; the arrow keys move within the group.
    keepFocusOnChecked({Option1, Option2});
    setTabOrder(Check1, Option1);
    setTabOrder(Option1, Option2);
    setTabOrder(Option2, Text1);
    setTabOrder(Text1, Command1);
    setTabOrder(Command1, Command2);
    Check1->setFocus();

    connect(Command1, &QPushButton::clicked, this, &Form3::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form3::Command2_Click);
}

void Form3::setStepFieldFont()
{
    // The design's face a step larger than the desktop's font, as designed
    // beside the design's 9 point: larger with a larger desktop font.
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    const QFont desktop = this->font();
    if (desktop.pointSizeF() > 0)
        font.setPointSizeF(StepFontSize * desktop.pointSizeF() / DesignFontSize);
    else
        font.setPixelSize(int(std::lround(desktop.pixelSize() * StepFontSize / DesignFontSize)));
    Text1->setFont(font);
}

void Form3::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        setStepFieldFont();
    QDialog::changeEvent(event);
}

void Form3::fillFromState()
{
    Check1->setChecked(m_state.FoldBack != 0);
    Text1->setText(stepText(m_state.StepCount));
    // An option button's value is -1 for true: Option1 shows the complement.
    Option1->setChecked(static_cast<qint16>(~m_state.PerLine) != 0);
    Option2->setChecked(m_state.PerLine != 0);
}

QString Form3::stepText(qint16 steps)
{
    const QString digits = QString::number(steps);
    return steps < 0 ? digits : QLatin1Char(' ') + digits;
}

std::optional<qint16> Form3::readStepText(QStringView text)
{
    // A field emptied to its blanks means automatic steps, as 0 does.
    if (text.trimmed().isEmpty())
        return qint16(0);
    bool ok = false;
    const qint16 steps = text.toShort(&ok);
    return ok ? std::optional<qint16>(steps) : std::nullopt;
}

void Form3::Text1_KeyPress(int &keyAscii)
{
    if (keyAscii == Backspace)
        return;
    if (keyAscii < '0' || keyAscii > '9')
        keyAscii = 0;
}

void Form3::Command1_Click()
{
    // The step text is read first: a text that is no number stores nothing,
    // and the user is told what it must be and shown what to mend.
    const std::optional<qint16> steps = readStepText(Text1->text());
    if (!steps) {
        QMessageBox::warning(this, windowTitle(), StepRangeMessage);
        Text1->setFocus();
        Text1->selectAll();
        return;
    }
    m_state.FoldBack = Check1->isChecked() ? 1 : 0;
    m_state.StepCount = *steps;
    const qint16 option1 = Option1->isChecked() ? -1 : 0;
    m_state.PerLine = static_cast<qint16>(~option1);
    accept();
}

void Form3::Command2_Click()
{
    reject();
}
