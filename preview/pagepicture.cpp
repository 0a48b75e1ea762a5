/*
 * Paints the document of a page view into an image and sends that image to a PNG file or to the
 * clipboard. Saving and copying take the same path: leave at once while a job runs, draw the
 * picture in the calling thread, then give a copy of it to a background job, whose outcome comes
 * back to a handler that tells the user of trouble. Both keep their job in the same pointer, so
 * one under way holds off the other.
 */
#include "preview/pagepicture.h"

#include "core/backgroundjob.h"
#include "files/filemessages.h"
#include "files/savefile.h"
#include "preview/emoji.h"
#include "preview/pageview.h"
#include "ui/colouremoji.h"
#include "ui/commondialog.h"
#include "ui/jobprogress.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>
#include <new>
#include <optional>

namespace {

// Gives nothing when the writer fails, so a caller never takes half-written bytes for a picture.
// It uses its argument alone, which lets both jobs call it.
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

QImage pagePicture(const PageView &view, NoPicture *why)
{
    // Every line laid out at the page's width, as the page lays it out on
    // screen; the measuring stops at the first line beyond the limit, so a
    // page of thousands of lines is refused at once.
    const qreal scale = 2 * view.devicePixelRatioF();
    const QTextDocument *document = view.document();
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    const qreal width = view.viewport()->width();
    // Starts from the top margin, as the drawing offset below does, so that measured and drawn
    // positions agree.
    qreal height = document->documentMargin();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        height += layout->blockBoundingRect(block).height();
        if (std::ceil(height * scale) > MaxPictureSide) {
            if (why)
                *why = NoPicture::TooTall;
            return {};
        }
    }

    // Sizes are rounded up so that a fraction of a pixel is not cut off: at a screen ratio of 1.5
    // the scale is 3, and a viewport 800 wide gives 2400 pixels.
    QImage image(QSize(int(std::ceil(width * scale)), int(std::ceil(height * scale))),
                 QImage::Format_RGB32);
    // Qt gives a null picture where it cannot have the memory for one.
    if (image.isNull()) {
        if (why)
            *why = NoPicture::ShortOfMemory;
        return {};
    }
    // From here the painter works in the view's own coordinates, so the offsets below need no
    // scaling.
    image.setDevicePixelRatio(scale);
    // The scale over the screen's ratio is 2, and 0.0254 turns inches into metres: 96 dots an inch
    // become 7559 a metre.
    image.setDotsPerMeterX(
        int(std::lround(view.logicalDpiX() * scale / view.devicePixelRatioF() / 0.0254)));
    image.setDotsPerMeterY(
        int(std::lround(view.logicalDpiY() * scale / view.devicePixelRatioF() / 0.0254)));
    // A new QImage holds uninitialised pixels, so the fill has to come before any drawing.
    image.fill(view.palette().color(QPalette::Base));
    QPainter painter(&image);
    // Text whose format sets no colour is drawn with this pen.
    painter.setPen(Qt::black);
    QPointF offset(0, document->documentMargin());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // The measuring pass has already laid out each block, so its lines are there to draw even
        // if it was never scrolled into view.
        block.layout()->draw(&painter, offset);
        drawColourEmoji(&painter, block.layout(), offset, image.rect());
        offset.ry() += layout->blockBoundingRect(block).height();
    }
    return image;
}

PagePicture::PagePicture(QWidget *window, const PageView *view, CommonDialog &dialog,
                         ShowError showError)
    : QObject(window)
    , m_window(window)
    , m_view(view)
    , m_dialog(dialog)
    , m_showError(std::move(showError))
{}

bool PagePicture::isRunning() const
{
    // The pointer turns null by itself once the job object is destroyed, hence the test before the
    // call.
    return m_job && m_job->isRunning();
}

QImage PagePicture::pictureOrSayWhyNot()
{
    // An exception leaves this value untouched, so memory running out during the drawing ends in
    // the memory message below.
    NoPicture why = NoPicture::ShortOfMemory;
    QImage image;
    try {
        image = pagePicture(*m_view, &why);
    } catch (const std::bad_alloc &) {
        image = QImage();
    }
    if (!image.isNull())
        return image;
    if (why == NoPicture::TooTall)
        m_showError(
            QStringLiteral("プレヴューが長すぎて画像にできません（高さ %L1 ピクセルまで）。")
                .arg(MaxPictureSide),
            QString());
    else
        m_showError(QStringLiteral("画像を作れませんでした。\nメモリが足りません。"), QString());
    return {};
}

void PagePicture::save()
{
    if (isRunning())
        return;
    // Made before the name is asked for, so a page that gives no picture is refused without a
    // dialog.
    const QImage image = pictureOrSayWhyNot();
    if (image.isNull())
        return;
    // A picture is PNG data and nothing else, so a name without an
    // extension gets .png, whatever the last save of the result set.
    const std::optional<QString> chosen = m_dialog.askSave(
        {QStringLiteral("PNG files (*.png)|*.png"), 1, m_lastPath, QStringLiteral("png"),
         QStringLiteral("画像として保存")},
        m_window);
    if (!chosen)
        return;
    const QString path = *chosen;
    // Kept before the job starts, so the next dialog begins at this path even if the save fails.
    m_lastPath = path;
    // Holds its own image and path and no pointer to this object, so the job reads no member from
    // its thread. The encoding comes first: if it fails, saveFile is not called.
    auto save = [image, path](const BackgroundJob::Control &) {
        const std::optional<QByteArray> bytes = encodePng(image);
        return bytes ? saveFile(path, *bytes)
                     : commandFailure(FileCommand::Save, path,
                                      QStringLiteral("画像を PNG にできませんでした。"));
    };
    auto saved = [this, path](BackgroundJob::Outcome<FileResult> &&outcome) {
        // A failure with an empty error text passes without a message.
        const FileResult told = commandResult(FileCommand::Save, path, std::move(outcome));
        if (!told.ok && !told.error.isEmpty())
            m_showError(told.error, path);
        else if (told.ok && !told.notice.isEmpty()) // saved, with a copy kept or a bit lost
            m_showError(told.notice, path);
    };
    m_job = BackgroundJob::start(this, std::move(save), std::move(saved));
    if (m_job)
        JobProgress::watch(m_job, m_window, QStringLiteral("画像を保存しています…"));
}

void PagePicture::copy()
{
    if (isRunning())
        return;
    const QImage image = pictureOrSayWhyNot();
    if (image.isNull())
        return;
    // The PNG that other programs ask for is made here, off the window's
    // thread, rather than by the clipboard on the window's thread at the
    // moment another program pastes.
    auto encode = [image](const BackgroundJob::Control &) { return encodePng(image); };
    auto copied = [this, image](BackgroundJob::Outcome<std::optional<QByteArray>> &&outcome) {
        // A cancelled copy leaves the clipboard as it was, without a message.
        if (outcome.end == BackgroundJob::End::Cancelled)
            return;
        // The value is looked at only after the job is known to be done; it may still be an empty
        // optional, when the encoding failed.
        if (outcome.end != BackgroundJob::End::Done || !*outcome.value) {
            m_showError(outcome.end == BackgroundJob::End::ShortOfMemory
                            ? QStringLiteral("画像をコピーできませんでした。\nメモリが足りません。")
                            : QStringLiteral("画像をコピーできませんでした。"),
                        QString());
            return;
        }
        // The clipboard takes ownership of this object, so it is not deleted here.
        auto *data = new QMimeData;
        data->setImageData(image);
        data->setData(QStringLiteral("image/png"), **outcome.value);
        QGuiApplication::clipboard()->setMimeData(data);
    };
    m_job = BackgroundJob::start(this, std::move(encode), std::move(copied));
    if (m_job)
        JobProgress::watch(m_job, m_window, QStringLiteral("画像をコピーしています…"));
}
