#include "app/sourceload.h"

#include "files/filemessages.h"
#include "files/sourcefile.h"
#include "ui/boxtext.h"
#include "ui/jobprogress.h"
#include "ui/textbox.h"

#include <QPointer>
#include <QTextDocument>
#include <QThread>

#include <memory>

namespace {

// What the work hands back: the load's outcome and, on success, the box's
// next document, which belongs to the window's thread.
struct LoadedSource {
    SourceFileResult result;
    HandedOver<QTextDocument> document;
};

} // namespace

BackgroundJob *startSourceLoad(TextBox *box, const QString &path,
                               std::function<void(const SourceFileResult &loaded)> done,
                               std::function<void()> whileReading, SourceEncoding encoding)
{
    QThread *const windowThread = box->thread();
    auto work = [path, windowThread, encoding,
                 whileReading = std::move(whileReading)](const BackgroundJob::Control &control) {
        LoadedSource loaded;
        loaded.result = loadSourceFile(
            path, systemCodePage(),
            [&control](qint64 read, qint64 total) {
                control.setProgress(read, total);
                return !control.isCancelled();
            },
            encoding);
        if (!loaded.result.ok || control.isCancelled())
            return loaded;
        loaded.document.reset(textDocument(loaded.result.text).release());
        loaded.result.text.clear();
        loaded.document->moveToThread(windowThread);
        if (whileReading)
            whileReading();
        return loaded;
    };
    auto then = [box = QPointer<TextBox>(box), path,
                 done = std::move(done)](BackgroundJob::Outcome<LoadedSource> &&outcome) {
        if (outcome.end != BackgroundJob::End::Done) {
            done({unfinishedCommand(FileCommand::Load, path, outcome.end, outcome.failure)});
            return;
        }
        LoadedSource &loaded = *outcome.value;
        if (loaded.result.ok && box) {
            // The box keeps its old text for Ctrl+Z, a copy that may not be
            // had: then nothing changes, and the job tells memory short.
            box->replaceDocument(std::unique_ptr<QTextDocument>(loaded.document.release()));
        }
        done(loaded.result);
    };
    return BackgroundJob::start(box, std::move(work), std::move(then));
}
