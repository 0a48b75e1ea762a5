#include "dialogs/form2.h"

#include "dialogs/designcontrols.h"
#include "gradient/appstate.h"
#include "ui/clicklabel.h"
#include "ui/design.h"
#include "ui/designfit.h"
#include "ui/pushbutton.h"
#include "ui/version.h"

#include <QFont>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace {

// Every place of the game is in pixels of the client area, compared exactly.
constexpr int StartLeft = 104;
constexpr int StartTop = 108;
constexpr int Step = 5;
constexpr int UpperBounce = 5;
constexpr int LowerBounce = 120;
constexpr int JumpThreshold = 30;
constexpr int JumpLeft = 40;
constexpr int JumpTop = 108;
constexpr int MarkerLeft = 104;
constexpr int MarkerTop = 107;

const QColor Background(0xFF, 0xFF, 0xC0);

// The counter stops at the largest 16-bit value instead of wrapping round.
qint16 addToCount(qint16 count, int amount)
{
    return static_cast<qint16>(std::min(count + amount, 32767));
}

// A push button whose caption wraps inside it, so the tall narrow buttons
// show theirs one character under the other. The buttons keep the places and
// sizes the game counts with; a caption that would not fit in the desktop's
// font is drawn smaller, as large as still fits.
class CaptionButton : public PushButton
{
public:
    using PushButton::PushButton;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QString caption = option.text;
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);
        QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        if (isDown())
            area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                           style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
        const int flags = Qt::AlignCenter | Qt::TextWrapAnywhere;
        QFont shown = font();
        for (qreal size = shown.pointSizeF(); size > 1; size -= 0.5) {
            shown.setPointSizeF(size);
            const QRect needed = QFontMetrics(shown).boundingRect(area, flags, caption);
            if (area.contains(needed))
                break;
        }
        painter.setFont(shown);
        style()->drawItemText(&painter, area, flags, option.palette, isEnabled(), caption,
                              QPalette::ButtonText);
    }
};

// The hidden picture: a label that shows the design's picture in the device
// pixels of its screen (see drawDesignPicture).
class PictureLabel : public QLabel
{
public:
    explicit PictureLabel(QWidget *parent)
        : QLabel(parent)
    {
        setPixmap(designPicture(QStringLiteral("theend"), 1));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        drawDesignPicture(painter, QPoint(0, 0), QStringLiteral("theend"));
    }
};

void setTextColour(QWidget *control, const QColor &colour)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, colour);
    control->setPalette(palette);
}

} // namespace

Form2::Form2(AppState &state, QWidget *parent)
    : QDialog(parent, DesignDialogFrame | Qt::MSWindowsFixedSizeDialogHint)
    , m_state(state)
{
    setUpDesignDialog(this, "Form2", QStringLiteral("Quorvaneについて"), Background);
    // Tall enough for the OK button at every top that the moves give it.
    setFixedSize(ClientWidth, ClientHeight);
    placeBesideOwner(this, 2730, 2745);

    auto button = [this](const char *name, const QString &caption, QRect place) {
        auto *b = new CaptionButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAccessibleName(caption);
        b->setGeometry(place);
        b->setAttribute(Qt::WA_NoMousePropagation);
        return b;
    };
    // In the design's tab order: OK first, so it has the focus at opening.
    command1 = button("command1", QStringLiteral("OK"), QRect(StartLeft, StartTop, 50, 22));
    Command2 = button("Command2", QStringLiteral("秘密のボタン"), QRect(224, 16, 25, 113));
    Command2->hide();
    Command3 = button("Command3", QStringLiteral("秘密のボタン２"), QRect(8, 16, 25, 113));
    Command3->hide();

    Label1 = new ClickLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setSpokenCaption(QStringLiteral("カウンター"));
    Label1->setText(QStringLiteral("123"));
    Label1->setGeometry(0, 0, 257, 153);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(QFont(QStringLiteral("Comic Sans MS"), 36, QFont::Bold));
    setBackgroundColour(Label1, QColor(0x80, 0xFF, 0xFF), QColor(0x00, 0x00, 0xFF));
    Label1->hide();

    Label2 = new QLabel(ProgramVersion, this);
    Label2->setObjectName(QStringLiteral("Label2"));
    // A screen reader reads a label by its name alone: the version goes in it.
    Label2->setAccessibleName(QStringLiteral("バージョン ") + ProgramVersion);
    Label2->setGeometry(133, 35, 36, 15);
    Label2->setAlignment(Qt::AlignCenter);
    QFont versionFont(QStringLiteral("ＭＳ Ｐゴシック"), 9);
    versionFont.setItalic(true);
    Label2->setFont(versionFont);
    setTextColour(Label2, Background); // over the picture: no background of its own
    Label2->setAttribute(Qt::WA_NoMousePropagation);
    fitCaption(Label2);

    Image1 = new PictureLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAccessibleName(QStringLiteral("おしまいの絵"));
    Image1->setGeometry(0, 0, 257, 150);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setAttribute(Qt::WA_NoMousePropagation);
    Image1->hide();

    // The buttons stay usable above whatever label or picture covers the box.
    command1->raise();
    Command2->raise();
    Command3->raise();
    command1->setFocus();
    // Presses on the controls tell the window that a double-click is not its own.
    const QList<QWidget *> controls{command1, Command2, Command3, Label1, Label2, Image1};
    for (QWidget *control : controls)
        control->installEventFilter(this);

    connect(command1, &QPushButton::clicked, this, &Form2::command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form2::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form2::Command3_Click);
    connect(Label1, &ClickLabel::clicked, this, &Form2::Label1_Click);
}

Form2::~Form2() = default;

bool Form2::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress)
        m_pressedOnWindow = false;
    return QDialog::eventFilter(watched, event);
}

void Form2::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    drawDesignPicture(painter, QPoint(0, 0), QStringLiteral("about"));
}

void Form2::mousePressEvent(QMouseEvent *event)
{
    m_pressedOnWindow = true;
    QDialog::mousePressEvent(event);
}

void Form2::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double-click is the window's only if its first click was too: a first
    // click on the big label can hide it, and the second then lands here.
    if (event->button() == Qt::LeftButton && m_pressedOnWindow)
        Form_DblClick();
    event->accept();
}

void Form2::command1_Click()
{
    accept();
}

void Form2::Form_DblClick()
{
    if (command1->y() == MarkerTop) {
        if (Label1->isHidden())
            m_state.SecretCount = addToCount(m_state.SecretCount, 1);
        return;
    }
    Command2->show();
    if (command1->y() <= JumpThreshold)
        command1->move(JumpLeft, JumpTop);
    if (command1->x() == JumpLeft && command1->y() == TargetTop) {
        Command3->show();
        command1->move(MarkerLeft, MarkerTop);
    }
}

void Form2::Command2_Click()
{
    if (command1->y() == MarkerTop) {
        if (Label1->isHidden())
            m_state.SecretCount = addToCount(m_state.SecretCount, 10);
        return;
    }
    if (m_state.SecretDirection == -1)
        command1->move(command1->x(), command1->y() + Step);
    else if (m_state.SecretDirection == 0)
        command1->move(command1->x(), command1->y() - Step);
    if (command1->y() >= LowerBounce)
        m_state.SecretDirection = 0;
    if (command1->y() <= UpperBounce)
        m_state.SecretDirection = -1;
}

void Form2::Command3_Click()
{
    Label1->setText(QString::number(m_state.SecretCount));
    Label1->show();
    Label2->hide();
}

void Form2::Label1_Click()
{
    if (m_state.SecretCount != TargetCount) {
        Label1->hide();
        Label2->show();
        return;
    }
    Command2->hide();
    Command3->hide();
    Image1->show();
    Label1->hide();
    Label2->hide();
}
