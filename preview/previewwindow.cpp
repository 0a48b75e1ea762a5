#include "preview/previewwindow.h"

#include "core/backgroundjob.h"
#include "core/contrast.h"
#include "files/filemessages.h"
#include "files/filename.h"
#include "files/savefile.h"
#include "preview/emoji.h"
#include "ui/commondialog.h"
#include "ui/design.h"
#include "ui/jobprogress.h"
#include "ui/pushbutton.h"
#include "ui/warningbox.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QClipboard>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <new>

namespace {

// How long the result must rest before the page follows it: a word typed
// in one go is one new page.
constexpr int RestMilliseconds = 150;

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

// The main window's dialog component lent to the preview for one question:
// the dialog is shown over the preview, and afterwards every property is as
// the main window's commands left it, so their dialogs start where they
// would have started.
class BorrowedDialog
{
public:
    BorrowedDialog(CommonDialog &dialog, QWidget *borrower, QWidget *owner)
        : m_dialog(dialog)
        , m_owner(owner)
        , m_fileName(dialog.FileName)
        , m_filter(dialog.Filter)
        , m_filterIndex(dialog.FilterIndex)
        , m_defaultExt(dialog.DefaultExt)
        , m_flags(dialog.Flags)
        , m_color(dialog.Color)
    {
        m_dialog.setOwner(borrower);
    }
    ~BorrowedDialog()
    {
        m_dialog.FileName = m_fileName;
        m_dialog.Filter = m_filter;
        m_dialog.FilterIndex = m_filterIndex;
        m_dialog.DefaultExt = m_defaultExt;
        m_dialog.Flags = m_flags;
        m_dialog.Color = m_color;
        m_dialog.setOwner(m_owner);
    }
    BorrowedDialog(const BorrowedDialog &) = delete;
    BorrowedDialog &operator=(const BorrowedDialog &) = delete;

    CommonDialog *operator->() { return &m_dialog; }

private:
    CommonDialog &m_dialog;
    QWidget *m_owner;
    QString m_fileName;
    QString m_filter;
    int m_filterIndex;
    QString m_defaultExt;
    qint32 m_flags;
    qint32 m_color;
};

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

std::optional<QByteArray> encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
}

} // namespace

PreviewWindow::PreviewWindow(CommonDialog &dialog, ResultSource result, QWidget *parent)
    : QMainWindow(parent)
    , m_dialog(dialog)
    , m_result(std::move(result))
    , m_emojiFamily(colourEmojiFamily())
    , m_desktopFontSize(QApplication::font().pointSizeF())
    , m_zoomLevel(DesktopZoom)
{
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(QStringLiteral("Quorvane プレヴュー"));
    setAccessibleName(windowTitle());
    setWindowIcon(programIcon());
    buildControls();
    buildKeys();

    m_rest = new QTimer(this);
    m_rest->setSingleShot(true);
    m_rest->setInterval(RestMilliseconds);
    connect(m_rest, &QTimer::timeout, this, &PreviewWindow::build);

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

// A page built off the window's thread, its document handed over to the
// window's.
struct PreviewWindow::BuiltPage {
    HandedOver<QTextDocument> document;
    QList<QList<PageInk>> units;
    bool refused = false;
};

// A page being built goes with the window, its job with it: nothing waits
// for the work, whose page is dropped.
PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::buildControls()
{
    auto *client = new QWidget(this);
    setCentralWidget(client);
    auto *layout = new QVBoxLayout(client);

    auto *backgrounds = new QHBoxLayout;
    auto *caption = new QLabel(QStringLiteral("背景:"), client);
    m_white = new QRadioButton(QStringLiteral("白(&W)"), client);
    m_black = new QRadioButton(QStringLiteral("黒(&K)"), client);
    m_chosen = new QRadioButton(QStringLiteral("選んだ色(&O)"), client);
    m_chosen->setEnabled(false); // until a colour is chosen
    m_chosen->setIcon(swatch(m_chosenColour));
    m_chooseColour = new PushButton(QStringLiteral("色の選択(&C)..."), client);
    auto *group = new QButtonGroup(client);
    for (QRadioButton *option : {m_white, m_black, m_chosen})
        group->addButton(option);
    m_white->setChecked(true);
    caption->setBuddy(m_white);
    backgrounds->addWidget(caption);
    backgrounds->addWidget(m_white);
    backgrounds->addWidget(m_black);
    backgrounds->addWidget(m_chosen);
    backgrounds->addWidget(m_chooseColour);
    backgrounds->addStretch();
    layout->addLayout(backgrounds);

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

    auto *bottom = new QHBoxLayout;
    m_hardToReadLabel = new QLabel(client);
    m_hardToReadLabel->setObjectName(QStringLiteral("hardToRead"));
    m_saveImage = new PushButton(QStringLiteral("画像として保存..."), client);
    m_saveImage->setToolTip(QStringLiteral("プレヴューを PNG 画像として保存します (Ctrl+S)"));
    m_copyImage = new PushButton(QStringLiteral("画像をコピー"), client);
    m_copyImage->setToolTip(
        QStringLiteral("プレヴューを画像としてクリップボードにコピーします (Ctrl+C)"));
    bottom->addWidget(m_hardToReadLabel, 1);
    bottom->addWidget(m_saveImage);
    bottom->addWidget(m_copyImage);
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
        // To the right of the main window, else to its left, as high as it;
        // on the screen in any case.
        const QRect main = window->frameGeometry();
        const QRect screen = window->screen()->availableGeometry();
        resize(width(), window->height());
        const QSize frame = frameGeometry().size().expandedTo(size());
        constexpr int Gap = 8;
        QPoint place(main.right() + 1 + Gap, main.top());
        if (place.x() + frame.width() - 1 > screen.right())
            place.setX(main.left() - Gap - frame.width());
        place.setX(std::clamp(place.x(), screen.left(),
                              std::max(screen.left(), screen.right() + 1 - frame.width())));
        place.setY(std::clamp(place.y(), screen.top(),
                              std::max(screen.top(), screen.bottom() + 1 - frame.height())));
        move(place);
        m_placed = true;
    }
    show();
    raise();
    activateWindow();
}

void PreviewWindow::resultChanged()
{
    if (isVisible())
        m_rest->start();
}

bool PreviewWindow::isUpToDate() const
{
    return !m_rest->isActive() && !isBuilding();
}

bool PreviewWindow::isBuilding() const
{
    return m_builder && m_builder->isRunning();
}

bool PreviewWindow::isExporting() const
{
    return m_export && m_export->isRunning();
}

void PreviewWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Hidden, the window followed nothing.
    build();
}

void PreviewWindow::build()
{
    m_rest->stop();
    // The page being built is out of date: it is given up at once, and its
    // work stops where it next looks.
    if (m_builder)
        m_builder->cancel();
    PreviewResult result;
    try {
        result = m_result();
    } catch (const std::bad_alloc &) {
        pageNotMade();
        return;
    }
    auto work = [result = std::move(result), family = m_emojiFamily, font = m_page->font(),
                 target = thread()](const BackgroundJob::Control &control) {
        PreviewPage page = buildPreviewPage(result, family, font, control.cancelled());
        BuiltPage built{HandedOver<QTextDocument>(page.document.release()), std::move(page.units),
                        page.refused};
        // Each line's layout object made here, where half a million of them
        // hold no window; the view lays them out in the window's thread.
        for (QTextBlock block = built.document->begin(); block.isValid() && !control.isCancelled();
             block = block.next())
            block.layout();
        built.document->moveToThread(target);
        return built;
    };
    m_builder = BackgroundJob::start(this, std::move(work),
                                     [this](BackgroundJob::Outcome<BuiltPage> &&built) {
                                         if (built.end == BackgroundJob::End::Done)
                                             takePage(*built.value);
                                         else if (built.end != BackgroundJob::End::Cancelled)
                                             pageNotMade();
                                     });
}

void PreviewWindow::takePage(BuiltPage &page)
{
    // Zoomed while it was built, the page is laid out once more. The view's
    // layout is made here, not on the building thread: it may lay out a line
    // at once, with fonts that would go with that thread. What may run short
    // of memory comes before the old page goes.
    if (page.document->defaultFont() != m_page->font())
        page.document->setDefaultFont(m_page->font());
    page.document->setDocumentLayout(new EmojiTextLayout(page.document.get()));

    // The new page, with the scroll bar where it was, so that editing a
    // line far down keeps it in view.
    const int scrolled = m_page->verticalScrollBar()->value();
    // The marks point into the old page, which goes.
    m_page->setMarks({}, {});
    m_page->setDocument(page.document.get());
    m_document.reset(page.document.release());
    m_units = std::move(page.units);
    m_page->verticalScrollBar()->setValue(scrolled);
    // The overflow message is no page: a line says so in its place, and
    // there is no picture of it.
    m_refused = page.refused;
    m_page->setPlaceholderText(m_refused ? NoPage : QString());
    m_saveImage->setEnabled(hasPicture());
    m_copyImage->setEnabled(hasPicture());
    markHardToRead();
    emit pageShown();
}

bool PreviewWindow::hasPicture() const
{
    return !m_refused && !m_page->document()->isEmpty();
}

void PreviewWindow::pageNotMade()
{
    m_hardToReadLabel->setText(
        QStringLiteral("プレヴューを作れませんでした。メモリが足りません。"));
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
    m_hardToReadLabel->setText(m_refused ? QString()
                                         : QStringLiteral("背景に対して読みにくい文字: %1")
                                               .arg(m_hardToRead));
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
    // Every line laid out at the page's width, as the page lays it out on
    // screen; the measuring stops at the first line beyond the limit, so a
    // page of thousands of lines is refused at once.
    const qreal scale = 2 * devicePixelRatioF();
    const QTextDocument *document = m_page->document();
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    const qreal width = m_page->viewport()->width();
    qreal height = document->documentMargin();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        height += layout->blockBoundingRect(block).height();
        if (std::ceil(height * scale) > MaxImageSide) {
            if (why)
                *why = NoPicture::TooTall;
            return {};
        }
    }

    QImage image(QSize(int(std::ceil(width * scale)), int(std::ceil(height * scale))),
                 QImage::Format_RGB32);
    // Qt gives a null picture where it cannot have the memory for one.
    if (image.isNull()) {
        if (why)
            *why = NoPicture::ShortOfMemory;
        return {};
    }
    image.setDevicePixelRatio(scale);
    image.setDotsPerMeterX(int(std::lround(logicalDpiX() * scale / devicePixelRatioF() / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(logicalDpiY() * scale / devicePixelRatioF() / 0.0254)));
    image.fill(toQColor(background()));
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QPointF offset(0, document->documentMargin());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        block.layout()->draw(&painter, offset);
        drawColourEmoji(&painter, block.layout(), offset, image.rect());
        offset.ry() += layout->blockBoundingRect(block).height();
    }
    return image;
}

void PreviewWindow::chooseBackground()
{
    std::optional<qint32> chosen;
    {
        // The chooser opens on the page's colour.
        BorrowedDialog dialog(m_dialog, this, parentWidget());
        dialog->Color = colourValue(background());
        dialog->Flags = CommonDialog::StartOnColor;
        if (dialog->ShowColor())
            chosen = dialog->Color;
    }
    if (!chosen)
        return;
    m_chosenColour = splitColourValue(*chosen);
    m_chosen->setIcon(swatch(m_chosenColour));
    m_chosen->setEnabled(true);
    if (m_chosen->isChecked())
        setBackgroundColour(m_chosenColour);
    else
        m_chosen->setChecked(true);
}

QImage PreviewWindow::imageOrSayWhyNot()
{
    NoPicture why = NoPicture::ShortOfMemory;
    QImage image;
    try {
        image = pageImage(&why);
    } catch (const std::bad_alloc &) {
        image = QImage();
    }
    if (!image.isNull())
        return image;
    if (why == NoPicture::TooTall)
        showError(QStringLiteral("プレヴューが長すぎて画像にできません（高さ %L1 ピクセルまで）。")
                      .arg(MaxImageSide),
                  QString());
    else
        showError(QStringLiteral("画像を作れませんでした。\nメモリが足りません。"), QString());
    return {};
}

void PreviewWindow::saveImage()
{
    if (isExporting() || !hasPicture())
        return;
    const QImage image = imageOrSayWhyNot();
    if (image.isNull())
        return;
    QString path;
    {
        BorrowedDialog dialog(m_dialog, this, parentWidget());
        // A picture is PNG data and nothing else, so a name without an
        // extension gets .png, whatever the last save of the result set.
        dialog->Filter = QStringLiteral("PNG files (*.png)|*.png");
        dialog->FilterIndex = 1;
        dialog->DefaultExt = QStringLiteral("png");
        dialog->FileName = m_lastImagePath;
        if (!dialog->ShowSave())
            return;
        path = dialog->FileName;
    }
    m_lastImagePath = path;
    // Encoded and written off the window's thread, which neither a large
    // picture nor a share that hangs holds.
    auto save = [image, path](const BackgroundJob::Control &) {
        const std::optional<QByteArray> bytes = encodePng(image);
        return bytes ? saveFile(path, *bytes)
                     : commandFailure(FileCommand::Save, path,
                                      QStringLiteral("画像を PNG にできませんでした。"));
    };
    auto saved = [this, path](BackgroundJob::Outcome<FileResult> &&outcome) {
        const FileResult told =
            outcome.end == BackgroundJob::End::Done
                ? *outcome.value
                : unfinishedCommand(FileCommand::Save, path, outcome.end, outcome.failure);
        if (!told.ok && !told.error.isEmpty())
            showError(told.error, path);
        else if (told.ok && !told.notice.isEmpty()) // saved, with a copy kept or a bit lost
            showError(told.notice, path);
    };
    m_export = BackgroundJob::start(this, std::move(save), std::move(saved));
    if (m_export)
        JobProgress::watch(m_export, this, QStringLiteral("画像を保存しています…"));
}

void PreviewWindow::copyImage()
{
    if (isExporting() || !hasPicture())
        return;
    const QImage image = imageOrSayWhyNot();
    if (image.isNull())
        return;
    // The PNG that other programs ask for is made here, off the window's
    // thread, rather than by the clipboard on the window's thread at the
    // moment another program pastes.
    auto encode = [image](const BackgroundJob::Control &) { return encodePng(image); };
    auto copied = [this, image](BackgroundJob::Outcome<std::optional<QByteArray>> &&outcome) {
        if (outcome.end == BackgroundJob::End::Cancelled)
            return;
        if (outcome.end != BackgroundJob::End::Done || !*outcome.value) {
            showError(outcome.end == BackgroundJob::End::ShortOfMemory
                          ? QStringLiteral("画像をコピーできませんでした。\nメモリが足りません。")
                          : QStringLiteral("画像をコピーできませんでした。"),
                      QString());
            return;
        }
        auto *data = new QMimeData;
        data->setImageData(image);
        data->setData(QStringLiteral("image/png"), **outcome.value);
        QGuiApplication::clipboard()->setMimeData(data);
    };
    m_export = BackgroundJob::start(this, std::move(encode), std::move(copied));
    if (m_export)
        JobProgress::watch(m_export, this, QStringLiteral("画像をコピーしています…"));
}
