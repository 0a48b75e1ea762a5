#include "core/backgroundjob.h"

#include <QPointer>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>

namespace {

std::atomic<int> unfinished{0};

struct UnfinishedMark {
    UnfinishedMark() { ++unfinished; }
    ~UnfinishedMark() { --unfinished; }
    UnfinishedMark(const UnfinishedMark &) = delete;
    UnfinishedMark &operator=(const UnfinishedMark &) = delete;
};

} // namespace

void BackgroundJob::Control::setProgress(qint64 done, qint64 total) const
{
    if (total <= 0)
        return;
    m_report(int(std::clamp<qint64>(done, 0, total) * ProgressSteps / total));
}

BackgroundJob::BackgroundJob(QObject *context)
    : QObject(context)
    , m_cancelled(std::make_shared<std::atomic<bool>>(false))
{}

BackgroundJob::~BackgroundJob()
{
    stopWork();
}

bool BackgroundJob::stopWork()
{
    if (m_ended)
        return false;
    m_ended = true;
    m_cancelled->store(true);
    m_watcher->disconnect(this);
    m_watcher->cancel();
    return true;
}

QThreadPool *BackgroundJob::pool()
{
    // Never deleted, and its threads never expire: the program ends without
    // waiting for a work that a hung share holds, and a thread once made
    // serves every later job.
    static QThreadPool *const threads = [] {
        auto *made = new QThreadPool;
        made->setObjectName(QStringLiteral("background jobs"));
        made->setExpiryTimeout(-1);
        // A read that hangs holds its thread for good: room for a few, and
        // for the preview's page beside them.
        made->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        return made;
    }();
    return threads;
}

void BackgroundJob::prepareThreads()
{
    constexpr int Ready = 2;
    // Each waits for the other, so that each gets a thread of its own; one
    // that cannot be made holds the other no longer than a few seconds.
    struct Gate {
        std::atomic<int> arrived{0};
        QSemaphore open;
    };
    auto gate = std::make_shared<Gate>();
    for (int i = 0; i < Ready; ++i) {
        pool()->start([gate] {
            if (++gate->arrived == Ready)
                gate->open.release(Ready - 1);
            else
                gate->open.tryAcquire(1, 5000);
        });
    }
}

std::shared_ptr<void> BackgroundJob::unfinishedMark()
{
    return std::make_shared<UnfinishedMark>();
}

int BackgroundJob::unfinishedWorks()
{
    return unfinished.load();
}

void BackgroundJob::cancel()
{
    if (!stopWork())
        return;
    const std::function<void(End)> tellEnd = m_tellEnd;
    finish([tellEnd] { tellEnd(End::Cancelled); });
}

void BackgroundJob::workFinished()
{
    if (m_ended)
        return;
    m_ended = true;
    finish(m_takeOutcome);
}

void BackgroundJob::finish(std::function<void()> told)
{
    // What the continuation needs is copied first: it may delete the job's
    // context, and the job with it.
    const std::function<void(End)> tellEnd = m_tellEnd;
    QPointer<BackgroundJob> self(this);
    emit ended();
    if (!self)
        return;
    try {
        told();
    } catch (const std::bad_alloc &) {
        // Nothing more can be told when even this runs short.
        try {
            tellEnd(End::ShortOfMemory);
        } catch (const std::bad_alloc &) {
        }
    }
    if (self)
        deleteLater();
}
