#include "app/sourceload.h"

#include "files/filemessages.h"
#include "files/sourcefile.h"
#include "ui/boxtext.h"
#include "ui/textbox.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QPromise>
#include <QTextDocument>
#include <QThread>
#include <QtConcurrent>

#include <memory>
#include <new>

namespace {

// The box's next document belongs to the window's thread once the worker
// has handed it over; a document that a cancel leaves behind is deleted there.
struct DocumentDeleter {
    void operator()(QTextDocument *document) const
    {
        if (document->thread() == QThread::currentThread())
            delete document;
        else
            document->deleteLater();
    }
};

// What the worker hands back: the load's outcome and, on success, the box's
// next document.
struct LoadedSource {
    FileResult result;
    std::unique_ptr<QTextDocument, DocumentDeleter> document;
};

constexpr int ProgressSteps = 1000;

// Ends the event loop once the dialog is on screen.
class ShownWatch : public QObject
{
public:
    ShownWatch(QWidget *dialog, QEventLoop *loop)
        : m_loop(loop)
    {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            m_loop->quit();
        return false;
    }

private:
    QEventLoop *m_loop;
};

} // namespace

SourceLoad::SourceLoad(TextBox *box, QWidget *owner)
    : m_box(box)
    , m_owner(owner)
{}

FileResult SourceLoad::run(const QString &path)
{
    QProgressDialog progress(QStringLiteral("ファイルを読み込んでいます…"),
                             QStringLiteral("キャンセル"), 0, ProgressSteps, m_owner);
    progress.setWindowTitle(m_owner->windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    progress.setAutoReset(false);
    progress.setAutoClose(false);

    QThread *const windowThread = QThread::currentThread();
    const std::function<void()> hold = whileReading;
    auto work = [=](QPromise<LoadedSource> &promise) {
        // Nothing thrown may leave the thread: a failure to allocate is
        // told like any other failure.
        try {
            promise.setProgressRange(0, ProgressSteps);
            FileResult loaded =
                loadSourceFile(path, systemCodePage(), [&](qint64 done, qint64 total) {
                    promise.setProgressValue(
                        int(done * ProgressSteps / std::max<qint64>(total, 1)));
                    return !promise.isCanceled();
                });
            if (!loaded.ok || promise.isCanceled()) {
                promise.addResult(LoadedSource{std::move(loaded), nullptr});
                return;
            }
            std::unique_ptr<QTextDocument, DocumentDeleter> document(
                textDocument(loaded.text).release());
            loaded.text.clear();
            document->moveToThread(windowThread);
            if (hold)
                hold();
            // Dropped, and the document with it, if the load is cancelled by now.
            promise.addResult(LoadedSource{std::move(loaded), std::move(document)});
        } catch (const std::bad_alloc &) {
            promise.addResult(LoadedSource{outOfMemory(FileCommand::Load, path), nullptr});
        }
    };

    QFutureWatcher<LoadedSource> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QObject::connect(&watcher, &QFutureWatcherBase::progressValueChanged, &progress,
                     &QProgressDialog::setValue);
    QObject::connect(&progress, &QProgressDialog::canceled, &watcher, &QFutureWatcherBase::cancel);
    watcher.setFuture(QtConcurrent::run(work));
    progress.setValue(0); // shows the dialog once 0.3 s have passed

    // Until the dialog is up, and so blocks the window, the window's input
    // waits in the queue; its paints and the dialog's timer do not.
    if (!watcher.isFinished()) {
        ShownWatch shown(&progress, &loop);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!watcher.isFinished())
        loop.exec();

    // A cancel drops the worker's outcome, however far it has come.
    if (watcher.isCanceled())
        return FileResult::failure(QString());
    LoadedSource loaded = watcher.future().takeResult();
    if (!loaded.result.ok)
        return loaded.result;
    // The box keeps its old text for Ctrl+Z, a copy that may not be had.
    try {
        m_box->replaceDocument(std::unique_ptr<QTextDocument>(loaded.document.release()));
    } catch (const std::bad_alloc &) {
        return outOfMemory(FileCommand::Load, path);
    }
    return FileResult::success(QString(), loaded.result.notice);
}
