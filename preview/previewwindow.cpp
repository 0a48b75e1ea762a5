#include "preview/previewwindow.h"

#include "core/contrast.h"
#include "files/filename.h"
#include "ui/commondialog.h"
#include "ui/design.h"
#include "ui/onscreen.h"
#include "ui/optiongroup.h"
#include "ui/pushbutton.h"
#include "ui/statusline.h"
#include "ui/warningbox.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// The sizes of the page, in percent of the desktop's font, as a browser's
// zoom steps through them.
constexpr int ZoomLevels[] = {50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300, 400};
constexpr int DesktopZoom = 5; // 100 %
constexpr int ZoomCount = int(std::size(ZoomLevels));

const ColourComponents White{255, 255, 255};
const ColourComponents Black{0, 0, 0};

// The mark under a unit that is hard to read: red, the colour of a fault,
// where red reads on the background; else black or white, whichever reads
// better.
QColor markColour(const ColourComponents &background)
{
    const ColourComponents red{255, 0, 0};
    if (readsOn(red, background))
        return toQColor(red);
    return contrastRatio(Black, background) >= contrastRatio(White, background) ? Qt::black
                                                                                : Qt::white;
}

// The line under the page: how many units are hard to read on it.
QString hardToReadText(int count)
{
    return QStringLiteral("背景に対して読みにくい文字: %1").arg(count);
}

// A small square of the colour, for the option that stands for it.
QIcon swatch(const ColourComponents &colour)
{
    QPixmap picture(16, 16);
    picture.fill(toQColor(colour));
    QPainter painter(&picture);
    painter.setPen(Qt::gray);
    painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
    return QIcon(picture);
}

} // namespace

PreviewWindow::PreviewWindow(CommonDialog &dialog, ResultSource result, QWidget *parent)
    : QMainWindow(parent)
    , m_dialog(dialog)
    , m_desktopFontSize(QApplication::font().pointSizeF())
    , m_zoomLevel(DesktopZoom)
{
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(QStringLiteral("Quorvane プレヴュー"));
    setAccessibleName(windowTitle());
    setWindowIcon(programIcon());
    buildControls();
    buildKeys();

    m_follower = new PageFollower(
        std::move(result), m_page, [this](PreviewPage &page) { takePage(page); },
        [this] { pageNotMade(); }, this);
    m_picture = new PagePicture(
        this, m_page, m_dialog,
        [this](const QString &message, const QString &path) { showError(message, path); });
    announce = [](QWidget *control) {
        QAccessibleEvent alert(control, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    };
    showError = [this](const QString &message, const QString &path) {
        showWarning(this, windowTitle(), message,
                    path.isEmpty() ? QString() : displayFileName(path));
    };
    setBackgroundColour(White);
    setZoom(DesktopZoom);
    m_saveImage->setEnabled(false);
    m_copyImage->setEnabled(false);
    resize(480, 440);
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::buildControls()
{
    auto *client = new QWidget(this);
    setCentralWidget(client);
    auto *layout = new QVBoxLayout(client);

    // The backgrounds are one group for a screen reader, the chooser with
    // them; Tab stops at the checked one.
    auto *row = new OptionGroup(QStringLiteral("背景"), client);
    auto *backgrounds = new QHBoxLayout(row);
    backgrounds->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QLabel(QStringLiteral("背景:"), row);
    m_white = new QRadioButton(QStringLiteral("白(&W)"), row);
    m_black = new QRadioButton(QStringLiteral("黒(&K)"), row);
    m_chosen = new QRadioButton(QStringLiteral("選んだ色(&O)"), row);
    m_chosen->setEnabled(false); // until a colour is chosen
    m_chosen->setIcon(swatch(m_chosenColour));
    m_chooseColour = new PushButton(QStringLiteral("色の選択(&C)..."), row);
    auto *group = new QButtonGroup(row);
    for (QRadioButton *option : {m_white, m_black, m_chosen})
        group->addButton(option);
    m_white->setChecked(true);
    keepFocusOnChecked({m_white, m_black, m_chosen});
    backgrounds->addWidget(caption);
    backgrounds->addWidget(m_white);
    backgrounds->addWidget(m_black);
    backgrounds->addWidget(m_chosen);
    backgrounds->addWidget(m_chooseColour);
    backgrounds->addStretch();
    layout->addWidget(row);

    m_page = new PageView(client);
    m_page->setObjectName(QStringLiteral("page"));
    m_page->setAccessibleName(QStringLiteral("プレヴュー"));
    m_page->setReadOnly(true);
    // A picture of the page: nothing to select or to copy as text, and the
    // keyboard scrolls it.
    m_page->setTextInteractionFlags(Qt::NoTextInteraction);
    m_page->setFocusPolicy(Qt::StrongFocus);
    m_page->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Scrolls past the last line as well: a view that stops at the last line
    // lays out the end of the page to size its scroll bar, a second for a
    // page of long lines, before it shows anything.
    m_page->setCenterOnScroll(true);
    m_page->viewport()->installEventFilter(this);
    layout->addWidget(m_page, 1);

    // Under the page, what it shows: the result box's text or the source's,
    // and how long that is where it goes.
    auto *shown = new QHBoxLayout;
    // Off at every start: the page follows the result box, as it did first.
    m_followInput = new QCheckBox(QStringLiteral("入力に追従(&I)"), client);
    m_followInput->setObjectName(QStringLiteral("followInput"));
    m_followInput->setToolTip(QStringLiteral(
        "■ 元文字列を、入力するそばから今の設定で変換して表示します（■ 変換文字列は変えません）"));
    m_followInput->setEnabled(false); // until there is a source to follow
    m_lengthLabel = new StatusLine(client);
    m_lengthLabel->setObjectName(QStringLiteral("length"));
    // Room for a note's figure: a longer one breaks into lines, and never
    // widens the window.
    m_lengthLabel->setRoomFor(QStringLiteral("長さ: 88,888 / 3,000"));
    m_lengthLabel->hide(); // until there is a page
    shown->addWidget(m_followInput);
    shown->addStretch();
    shown->addWidget(m_lengthLabel);
    layout->addLayout(shown);

    // The count beside the picture buttons; on a screen too narrow for
    // that, above them (stackBottomRow).
    auto *bottom = new QBoxLayout(QBoxLayout::LeftToRight);
    m_bottomRow = bottom;
    auto *buttons = new QHBoxLayout;
    m_hardToReadLabel = new StatusLine(client);
    m_hardToReadLabel->setObjectName(QStringLiteral("hardToRead"));
    // Room for a count of four digits: a new count never widens the window.
    m_hardToReadLabel->setRoomFor(hardToReadText(8888));
    m_saveImage = new PushButton(QStringLiteral("画像として保存..."), client);
    m_saveImage->setToolTip(QStringLiteral("プレヴューを PNG 画像として保存します (Ctrl+S)"));
    m_copyImage = new PushButton(QStringLiteral("画像をコピー"), client);
    m_copyImage->setToolTip(
        QStringLiteral("プレヴューを画像としてクリップボードにコピーします (Ctrl+C)"));
    bottom->addWidget(m_hardToReadLabel, 1);
    buttons->addStretch();
    buttons->addWidget(m_saveImage);
    buttons->addWidget(m_copyImage);
    bottom->addLayout(buttons);
    layout->addLayout(bottom);

    connect(m_white, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setBackgroundColour(White);
    });
    connect(m_black, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setBackgroundColour(Black);
    });
    connect(m_chosen, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setBackgroundColour(m_chosenColour);
    });
    connect(m_chooseColour, &QPushButton::clicked, this, &PreviewWindow::chooseBackground);
    connect(m_followInput, &QCheckBox::toggled, this, [this](bool on) {
        // The page follows the one or the other from now on, at once.
        m_follower->setWork(on ? m_input : ResultWork());
    });
    connect(m_saveImage, &QPushButton::clicked, this, &PreviewWindow::saveImage);
    connect(m_copyImage, &QPushButton::clicked, this, &PreviewWindow::copyImage);
}

void PreviewWindow::buildKeys()
{
    auto keys = [this](const QList<QKeySequence> &shortcuts, auto handler) {
        // Each key once: a key that two of the window's shortcuts hold is
        // ambiguous, and Qt then runs neither.
        QList<QKeySequence> once;
        for (const QKeySequence &key : shortcuts) {
            if (!key.isEmpty() && !once.contains(key))
                once << key;
        }
        auto *action = new QAction(this);
        action->setShortcuts(once);
        addAction(action);
        connect(action, &QAction::triggered, this, handler);
    };
    // Ctrl++ as a browser takes it: with the key's own Shift, or the = and ;
    // that carry the + on US and Japanese keyboards.
    keys({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal),
          QKeySequence(Qt::CTRL | Qt::Key_Semicolon)},
         [this] { setZoom(m_zoomLevel + 1); });
    keys({QKeySequence::ZoomOut}, [this] { setZoom(m_zoomLevel - 1); });
    keys({QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { setZoom(DesktopZoom); });
    keys({QKeySequence::Save}, [this] { saveImage(); });
    keys({QKeySequence::Copy}, [this] { copyImage(); });
    // Ctrl+W as on every Linux desktop, whichever keys the platform's own
    // closing has.
    keys(QKeySequence::keyBindings(QKeySequence::Close) << QKeySequence(Qt::CTRL | Qt::Key_W),
         [this] { close(); });
}

void PreviewWindow::showBeside(const QWidget *window)
{
    if (!m_placed && window) {
        // Beside the main window, as tall as it and level with it: right of
        // it, else left, else below, narrowed to the room there down to its
        // least size; over it only where the screen leaves no room. Whole on
        // the screen, frame and title bar included.
        const QWidget *main = window->window();
        // A screen too narrow for the count beside the buttons (a large
        // font at a large scale) has it above them.
        const int room = main->screen()->availableGeometry().width() - frameMarginsOf(this).left() -
                         frameMarginsOf(this).right();
        if (minimumSizeHint().width() > room) {
            m_bottomRow->setDirection(QBoxLayout::TopToBottom);
            // Its new least size up to the window's, at once.
            centralWidget()->layout()->invalidate();
            centralWidget()->updateGeometry();
            layout()->activate();
        }
        placeFrame(this, [this, main](const QMargins &margins) {
            return besideFrame(
                main->frameGeometry(), QSize(width(), main->height()).grownBy(margins),
                main->screen()->availableGeometry(), 8, minimumSize().grownBy(margins));
        });
        m_placed = true;
    }
    show();
    raise();
    activateWindow();
}

void PreviewWindow::resultChanged()
{
    if (isVisible() && !followsInput())
        m_follower->resultChanged();
}

void PreviewWindow::setInputSource(ResultWork input)
{
    m_input = std::move(input);
    m_followInput->setEnabled(bool(m_input));
}

void PreviewWindow::inputChanged()
{
    if (isVisible() && followsInput())
        m_follower->resultChanged();
}

bool PreviewWindow::followsInput() const
{
    return m_followInput->isChecked() && m_input;
}

bool PreviewWindow::isUpToDate() const
{
    return m_follower->isUpToDate();
}

bool PreviewWindow::isBuilding() const
{
    return m_follower->isBuilding();
}

bool PreviewWindow::isExporting() const
{
    return m_picture->isRunning();
}

void PreviewWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Hidden, the window followed nothing.
    m_follower->build();
}

void PreviewWindow::takePage(PreviewPage &page)
{
    // The new page, with the scroll bar where it was, so that editing a
    // line far down keeps it in view.
    const int scrolled = m_page->verticalScrollBar()->value();
    // The marks point into the old page, which goes.
    m_page->setMarks({}, {});
    m_page->setDocument(page.document.get());
    m_document = std::move(page.document);
    m_units = std::move(page.units);
    m_page->verticalScrollBar()->setValue(scrolled);
    // The overflow message is no page: a line says so in its place, and
    // there is no picture of it.
    m_refused = page.refused;
    m_page->setPlaceholderText(m_refused ? NoPage : QString());
    m_saveImage->setEnabled(hasPicture());
    m_copyImage->setEnabled(hasPicture());
    markHardToRead();
    showLength(page.length);
    emit pageShown();
}

bool PreviewWindow::hasPicture() const
{
    return !m_refused && !m_page->document()->isEmpty();
}

void PreviewWindow::pageNotMade()
{
    m_hardToReadLabel->say(QStringLiteral("プレヴューを作れませんでした。メモリが足りません。"));
}

ColourComponents PreviewWindow::background() const
{
    return fromQColor(m_page->palette().color(QPalette::Base));
}

void PreviewWindow::setBackgroundColour(const ColourComponents &colour)
{
    // Text that sets no colour of its own is black, as a browser shows it;
    // the line in place of a page is grey, in a shade that reads.
    setFieldColours(m_page, toQColor(colour), Qt::black);
    QPalette palette = m_page->palette();
    palette.setColor(QPalette::PlaceholderText,
                     contrastRatio(Black, colour) >= contrastRatio(White, colour)
                         ? QColor(96, 96, 96)
                         : QColor(176, 176, 176));
    m_page->setPalette(palette);
    markHardToRead();
}

void PreviewWindow::markHardToRead()
{
    const ColourComponents paper = background();
    QList<PageView::Mark> marks;
    m_hardToRead = 0;
    for (const QList<PageInk> &unit : std::as_const(m_units)) {
        bool hard = false;
        for (const PageInk &ink : unit) {
            if (readsOn(ink.colour, paper))
                continue;
            hard = true;
            marks.append({ink.position, ink.length});
        }
        m_hardToRead += hard;
    }
    m_page->setMarks(std::move(marks), markColour(paper));
    // No page, nothing counted.
    m_hardToReadLabel->say(m_refused ? QString() : hardToReadText(m_hardToRead));
}

void PreviewWindow::showLength(const std::optional<ResultLength> &length)
{
    // The overflow message has no length where it goes.
    m_lengthLabel->setVisible(length.has_value());
    if (!length) {
        m_lengthLabel->clear();
        m_lengthLabel->setAccessibleName(QString());
        m_overLimit = false;
        return;
    }
    const QLocale numbers(QLocale::Japanese);
    const QString figure = numbers.toString(qlonglong(length->length));
    const bool over = length->overLimit();
    // Where the form's places hold no more than a limit, the figure stands
    // against it, in MFM Misskey's own count; elsewhere it is characters.
    m_lengthLabel->setText(length->limit > 0
                               ? QStringLiteral("長さ: %1 / %2")
                                     .arg(figure, numbers.toString(qlonglong(length->limit)))
                               : QStringLiteral("長さ: %1 文字").arg(figure));
    // Red beyond the limit, in a shade that reads on the window; a screen
    // reader hears it said, at the moment the figure goes over.
    QPalette palette = m_lengthLabel->parentWidget()->palette();
    if (over) {
        const ColourComponents window = fromQColor(palette.color(QPalette::Window));
        const ColourComponents red{204, 0, 0};
        palette.setColor(QPalette::WindowText,
                         toQColor(readsOn(red, window) ? red : ColourComponents{255, 128, 128}));
    }
    m_lengthLabel->setPalette(palette);
    m_lengthLabel->setAccessibleName(over ? m_lengthLabel->text() +
                                                QStringLiteral("、上限を超えています")
                                          : m_lengthLabel->text());
    if (over && !m_overLimit)
        announce(m_lengthLabel);
    m_overLimit = over;
}

int PreviewWindow::zoom() const
{
    return ZoomLevels[m_zoomLevel];
}

void PreviewWindow::setZoom(int level)
{
    m_zoomLevel = std::clamp(level, 0, ZoomCount - 1);
    QFont font = m_page->font();
    font.setPointSizeF(m_desktopFontSize * ZoomLevels[m_zoomLevel] / 100.0);
    m_page->setFont(font);
}

void PreviewWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool PreviewWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl and the wheel zoom the page by the same steps as the keys.
    if (watched == m_page->viewport() && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            if (wheel->angleDelta().y() != 0)
                setZoom(m_zoomLevel + (wheel->angleDelta().y() > 0 ? 1 : -1));
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

QImage PreviewWindow::pageImage(NoPicture *why) const
{
    return pagePicture(*m_page, why);
}

void PreviewWindow::chooseBackground()
{
    // The chooser opens on the page's colour.
    const std::optional<qint32> chosen = m_dialog.askColour(colourValue(background()), this);
    if (!chosen)
        return;
    m_chosenColour = splitColourValue(*chosen);
    m_chosen->setIcon(swatch(m_chosenColour));
    // The option says its colour, to a screen reader and in its tip.
    const QString colourText = formatColourText(m_chosenColour);
    m_chosen->setAccessibleName(QStringLiteral("選んだ色(O) %1").arg(colourText));
    m_chosen->setToolTip(colourText);
    m_chosen->setEnabled(true);
    if (m_chosen->isChecked())
        setBackgroundColour(m_chosenColour);
    else
        m_chosen->setChecked(true);
}

void PreviewWindow::saveImage()
{
    if (hasPicture())
        m_picture->save();
}

void PreviewWindow::copyImage()
{
    if (hasPicture())
        m_picture->copy();
}
