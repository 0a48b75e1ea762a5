#include "app/sourceload.h"

#include "files/sourcefile.h"
#include "ui/boxtext.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTextDocument>
#include <QThread>

#include <algorithm>
#include <memory>

namespace {

// Pieces of about this many characters, each ended after a line break.
constexpr qsizetype PieceSize = 1024 * 1024;

} // namespace

SourceLoad::SourceLoad(QPlainTextEdit *box, QWidget *owner)
    : m_box(box)
    , m_owner(owner)
{}

FileResult SourceLoad::run(const QString &path)
{
    QProgressDialog progress(QStringLiteral("ファイルを読み込んでいます…"),
                             QStringLiteral("キャンセル"), 0, 0, m_owner);
    progress.setWindowTitle(m_owner->windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    progress.setAutoReset(false);
    progress.setValue(0); // shows the dialog once 0.3 s have passed

    // Until the dialog is up, and so blocks the window, the window's input
    // waits in the queue; its paints and the dialog's timer do not.
    auto eventsWhileLoading = [&progress] {
        return progress.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
    };

    FileResult loaded;
    bool read = false;
    std::unique_ptr<QThread> reader(QThread::create([&] {
        loaded = loadSourceFile(path);
        if (whileReading)
            whileReading();
    }));
    QObject::connect(reader.get(), &QThread::finished, &progress, [&read] { read = true; });
    reader->start();
    while (!read)
        QCoreApplication::processEvents(eventsWhileLoading() | QEventLoop::WaitForMoreEvents);
    reader->wait();
    if (progress.wasCanceled())
        return FileResult::failure(QString());
    if (!loaded.ok)
        return loaded;

    const QString &text = loaded.text;
    progress.setRange(0, int(text.size() / PieceSize) + 1);
    qsizetype start = 0;
    for (int piece = 0; start < text.size() || piece == 0; ++piece) {
        qsizetype end = text.indexOf(u'\n', std::min(start + PieceSize, text.size()));
        end = end < 0 ? text.size() : end + 1;
        setBoxTextPiece(m_box, text.sliced(start, end - start), piece == 0);
        start = end;
        progress.setValue(piece + 1); // paints the window, once the dialog is up
        if (progress.wasCanceled()) {
            m_box->document()->undo();
            return FileResult::failure(QString());
        }
        QCoreApplication::processEvents(eventsWhileLoading());
    }
    return FileResult::success();
}
