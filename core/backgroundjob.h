#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThread>
#include <QtConcurrentRun>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

class QThreadPool;

// One job of work off the window's thread, the one way the program has for
// it: a load, a save, the preview's page, a picture's encoding. The work runs
// on the program's own pool of threads, never on Qt's global one, on which
// Qt's painting waits for pieces of its own: a read that hangs there would
// hold the window's paint. Its outcome comes back to the thread of the job's
// context from the future's finished signal, where the continuation runs:
// nothing waits for the work, and no event loop runs inside another.
//
// A job comes to one end, told once to the continuation:
// - Done, with the value that the work returned;
// - Cancelled, the moment cancel() is called, whether or not the work has
//   seen it yet (a read that hangs may never return); whatever the work comes
//   to afterwards is dropped;
// - ShortOfMemory, when the work threw std::bad_alloc, or when the
//   continuation did: it is then told again, with this end, and so must leave
//   everything as it was when it throws, as the program's commands do;
// - Failed, when the work threw anything else.
// The job then deletes itself. A job deleted before its end, with the object
// it belongs to, is cancelled and tells nothing.
class BackgroundJob : public QObject
{
    Q_OBJECT
public:
    enum class End { Done, Cancelled, ShortOfMemory, Failed };

    template <typename Value> struct Outcome {
        End end = End::Done;
        std::optional<Value> value; // when Done
        QString failure;            // when Failed: what the work threw
    };

    // What the work sees of its job, on the work's thread.
    class Control
    {
    public:
        bool isCancelled() const { return m_cancelled->load(std::memory_order_relaxed); }
        // The same, for code that takes a flag.
        const std::atomic<bool> &cancelled() const { return *m_cancelled; }
        // How far the work has come, done of total; told to the job's
        // progressed signal in ProgressSteps.
        void setProgress(qint64 done, qint64 total) const;

    private:
        friend class BackgroundJob;
        Control(std::shared_ptr<std::atomic<bool>> cancelled, std::function<void(int)> report)
            : m_cancelled(std::move(cancelled))
            , m_report(std::move(report))
        {}
        std::shared_ptr<std::atomic<bool>> m_cancelled;
        std::function<void(int)> m_report;
    };

    static constexpr int ProgressSteps = 1000;

    // Starts work, a function of (const Control &) that returns a value, on
    // the pool; then, a function of (Outcome<Value> &&), runs on context's
    // thread once the job has ended. The job belongs to context. When memory
    // is too short even to start it, then is told so before start returns,
    // and start returns null.
    template <typename Work, typename Then>
    static BackgroundJob *start(QObject *context, Work work, Then then);

    ~BackgroundJob() override;

    bool isRunning() const { return !m_ended; }
    // Ends the job at once, Cancelled; the work stops where it looks at its
    // Control, and what it returns is dropped.
    void cancel();

    // Makes the pool and two threads of it ready, as the program starts: a
    // job started when memory is short then need not make a thread, which can
    // fail, and a second job runs beside the first.
    static void prepareThreads();
    // How many works have not returned yet, cancelled ones included. The
    // program ends without waiting for them.
    static int unfinishedWorks();

signals:
    // How far the work has come, in ProgressSteps.
    void progressed(int steps);
    // The job has come to its end; before the continuation runs.
    void ended();

private:
    explicit BackgroundJob(QObject *context);
    static QThreadPool *pool();
    // Counts a work from its start until the last copy of it is gone, on
    // whichever thread that is.
    static std::shared_ptr<void> unfinishedMark();
    void workFinished();
    // Ends the job where it has not ended yet: the work is told to stop and
    // its outcome will be dropped. Whether it had still been running.
    bool stopWork();
    // Tells that the job has ended, then runs the continuation through told,
    // and again as short of memory if it throws so.
    void finish(std::function<void()> told);

    std::shared_ptr<std::atomic<bool>> m_cancelled;
    QFutureWatcherBase *m_watcher = nullptr;
    std::function<void()> m_takeOutcome; // runs then on the work's outcome
    std::function<void(End)> m_tellEnd;  // runs then on an end without a value
    bool m_ended = false;
};

// An object that a work makes and hands over to the window's thread
// (moveToThread) in its value: deleted on the thread it belongs to, also when
// a cancelled job's value is dropped on the work's thread.
struct HandedOverDeleter {
    void operator()(QObject *object) const
    {
        if (object->thread() == QThread::currentThread())
            delete object;
        else
            object->deleteLater();
    }
};
template <typename T> using HandedOver = std::unique_ptr<T, HandedOverDeleter>;

template <typename Work, typename Then>
BackgroundJob *BackgroundJob::start(QObject *context, Work work, Then then)
{
    using Value = std::decay_t<std::invoke_result_t<Work &, const Control &>>;
    using Result = Outcome<Value>;

    std::shared_ptr<Then> continuation;
    try {
        continuation = std::make_shared<Then>(std::move(then));
    } catch (const std::bad_alloc &) {
        then(Result{End::ShortOfMemory, std::nullopt, QString()});
        return nullptr;
    }
    BackgroundJob *job = nullptr;
    try {
        job = new BackgroundJob(context);
        auto *watcher = new QFutureWatcher<Result>(job);
        job->m_watcher = watcher;
        job->m_tellEnd = [continuation](End end) {
            (*continuation)(Result{end, std::nullopt, QString()});
        };
        job->m_takeOutcome = [continuation, watcher] {
            QFuture<Result> future = watcher->future();
            // No outcome when the work could not even store one.
            if (future.resultCount() == 0)
                (*continuation)(Result{End::ShortOfMemory, std::nullopt, QString()});
            else
                (*continuation)(future.takeResult());
        };
        connect(watcher, &QFutureWatcherBase::progressValueChanged, job,
                &BackgroundJob::progressed);
        connect(watcher, &QFutureWatcherBase::finished, job, &BackgroundJob::workFinished);

        auto run = [work = std::move(work), cancelled = job->m_cancelled,
                    mark = unfinishedMark()](QPromise<Result> &promise) mutable {
            promise.setProgressRange(0, ProgressSteps);
            Result result;
            try {
                const Control control(cancelled,
                                      [&promise](int steps) { promise.setProgressValue(steps); });
                result.value.emplace(work(control));
            } catch (const std::bad_alloc &) {
                result.value.reset();
                result.end = End::ShortOfMemory;
            } catch (const std::exception &error) {
                result.value.reset();
                result.end = End::Failed;
                result.failure = QString::fromLocal8Bit(error.what());
            } catch (...) {
                result.value.reset();
                result.end = End::Failed;
            }
            // Stored only while the job still waits for it.
            try {
                promise.addResult(std::move(result));
            } catch (const std::bad_alloc &) {
            }
        };
        watcher->setFuture(QtConcurrent::run(pool(), std::move(run)));
    } catch (const std::bad_alloc &) {
        delete job;
        (*continuation)(Result{End::ShortOfMemory, std::nullopt, QString()});
        return nullptr;
    }
    return job;
}
