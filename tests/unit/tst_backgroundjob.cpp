#include "core/backgroundjob.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <new>
#include <stdexcept>

using End = BackgroundJob::End;

// The one way of working off the window's thread, for every job that uses
// it: how each end is told, on which thread, once; a work that hangs; and
// what becomes of a value that nobody waits for any more.
class tst_BackgroundJob : public QObject
{
    Q_OBJECT

private slots:
    void doneTellsTheValueOnTheContextsThread();
    void progressIsToldInSteps();
    void endsOtherThanDone_data();
    void endsOtherThanDone();
    void cancelEndsAtOnceWhileTheWorkHangs();
    void theWorkSeesTheCancel();
    void continuationShortOfMemoryIsToldAgain();
    void deletedJobTellsNothing();
    void aHangingWorkHoldsNoOtherJob();
    void droppedObjectGoesOnItsOwnThread();
    void manyJobsEachToldOnce();
};

namespace {

// Waits until every work started by the test has returned.
bool worksReturned()
{
    return QTest::qWaitFor([] { return BackgroundJob::unfinishedWorks() == 0; }, 10000);
}

} // namespace

void tst_BackgroundJob::doneTellsTheValueOnTheContextsThread()
{
    QObject context;
    Qt::HANDLE workThread = nullptr;
    std::optional<BackgroundJob::Outcome<int>> told;
    Qt::HANDLE toldOn = nullptr;
    bool endedFirst = false;

    QPointer<BackgroundJob> job = BackgroundJob::start(
        &context,
        [&workThread](const BackgroundJob::Control &) {
            workThread = QThread::currentThreadId();
            return 6 * 7;
        },
        [&](BackgroundJob::Outcome<int> &&outcome) {
            told = std::move(outcome);
            toldOn = QThread::currentThreadId();
        });
    QVERIFY(job);
    QCOMPARE(job->parent(), &context);
    connect(job, &BackgroundJob::ended, this, [&] { endedFirst = !told; });
    QVERIFY(job->isRunning());
    QVERIFY(!told); // never inside start

    QTRY_VERIFY(told);
    QCOMPARE(told->end, End::Done);
    QCOMPARE(told->value, std::optional<int>(42));
    QVERIFY(told->failure.isEmpty());
    QCOMPARE(toldOn, QThread::currentThreadId());
    QVERIFY(workThread && workThread != QThread::currentThreadId());
    QVERIFY(endedFirst);
    QTRY_VERIFY(!job); // it deletes itself
    QVERIFY(worksReturned());
}

void tst_BackgroundJob::progressIsToldInSteps()
{
    QObject context;
    QList<int> steps;
    bool done = false;
    BackgroundJob *job = BackgroundJob::start(
        &context,
        [](const BackgroundJob::Control &control) {
            for (int i = 0; i <= 50; ++i) {
                control.setProgress(i, 50);
                QThread::msleep(2);
            }
            return true;
        },
        [&done](BackgroundJob::Outcome<bool> &&) { done = true; });
    connect(job, &BackgroundJob::progressed, this, [&steps](int step) { steps << step; });
    QTRY_VERIFY(done);
    QVERIFY(!steps.isEmpty());
    QCOMPARE(steps.last(), BackgroundJob::ProgressSteps);
    QVERIFY(std::is_sorted(steps.begin(), steps.end()));
    QVERIFY(worksReturned());
}

void tst_BackgroundJob::endsOtherThanDone_data()
{
    QTest::addColumn<int>("thrown"); // 0: bad_alloc, 1: runtime_error, 2: an int
    QTest::addColumn<End>("end");
    QTest::addColumn<QString>("failure");
    QTest::newRow("memory short") << 0 << End::ShortOfMemory << QString();
    QTest::newRow("an error") << 1 << End::Failed << QStringLiteral("the disk is on fire");
    QTest::newRow("anything else thrown") << 2 << End::Failed << QString();
}

void tst_BackgroundJob::endsOtherThanDone()
{
    QFETCH(int, thrown);
    QFETCH(End, end);
    QFETCH(QString, failure);
    QObject context;
    std::optional<BackgroundJob::Outcome<QString>> told;
    int tellings = 0;
    BackgroundJob::start(
        &context,
        [thrown](const BackgroundJob::Control &) -> QString {
            if (thrown == 0)
                throw std::bad_alloc();
            if (thrown == 1)
                throw std::runtime_error("the disk is on fire");
            throw 7;
        },
        [&](BackgroundJob::Outcome<QString> &&outcome) {
            ++tellings;
            told = std::move(outcome);
        });
    QTRY_VERIFY(told);
    QCOMPARE(told->end, end);
    QVERIFY(!told->value);
    QCOMPARE(told->failure, failure);
    QTest::qWait(20);
    QCOMPARE(tellings, 1);
    QVERIFY(worksReturned());
}

// A read that hangs on a share: the job ends at once when cancelled, and
// what the work returns once the share answers is dropped unseen.
void tst_BackgroundJob::cancelEndsAtOnceWhileTheWorkHangs()
{
    QObject context;
    auto share = std::make_shared<QSemaphore>();
    auto returned = std::make_shared<std::atomic<bool>>(false);
    QList<End> told;
    QPointer<BackgroundJob> job = BackgroundJob::start(
        &context,
        [share, returned](const BackgroundJob::Control &) {
            share->acquire(); // the read, which nothing can stop
            *returned = true;
            return QStringLiteral("the file's text");
        },
        [&told](BackgroundJob::Outcome<QString> &&outcome) {
            told << outcome.end;
            QVERIFY(!outcome.value);
        });
    QSignalSpy ended(job.data(), &BackgroundJob::ended);
    QTest::qWait(50);
    QVERIFY(job->isRunning());
    QCOMPARE(BackgroundJob::unfinishedWorks(), 1);

    job->cancel();
    QCOMPARE(told, QList<End>{End::Cancelled}); // at once, with no event loop
    QCOMPARE(ended.size(), 1);
    QVERIFY(!job->isRunning());
    job->cancel(); // once only
    QCOMPARE(told.size(), 1);
    QTRY_VERIFY(!job);
    QCOMPARE(BackgroundJob::unfinishedWorks(), 1); // still hanging

    share->release();
    QTRY_VERIFY(*returned);
    QVERIFY(worksReturned());
    QTest::qWait(20);
    QCOMPARE(told.size(), 1);
}

void tst_BackgroundJob::theWorkSeesTheCancel()
{
    QObject context;
    auto started = std::make_shared<QSemaphore>();
    auto sawIt = std::make_shared<std::atomic<bool>>(false);
    BackgroundJob *job = BackgroundJob::start(
        &context,
        [started, sawIt](const BackgroundJob::Control &control) {
            started->release();
            while (!control.cancelled())
                QThread::msleep(1);
            *sawIt = control.isCancelled();
            return 0;
        },
        [](BackgroundJob::Outcome<int> &&) {});
    QVERIFY(started->tryAcquire(1, 10000));
    job->cancel();
    QVERIFY(worksReturned());
    QVERIFY(*sawIt);
}

// The continuation that runs short of memory is told again, as short of
// memory, once.
void tst_BackgroundJob::continuationShortOfMemoryIsToldAgain()
{
    QObject context;
    QList<End> told;
    BackgroundJob::start(
        &context, [](const BackgroundJob::Control &) { return 1; },
        [&told](BackgroundJob::Outcome<int> &&outcome) {
            told << outcome.end;
            if (outcome.end == End::Done)
                throw std::bad_alloc();
        });
    QTRY_COMPARE(told, (QList<End>{End::Done, End::ShortOfMemory}));
    QTest::qWait(20);
    QCOMPARE(told.size(), 2);
    QVERIFY(worksReturned());
}

// A job goes with what it belongs to (a window that closes): it tells
// nothing, and its work, once it returns, changes nothing.
void tst_BackgroundJob::deletedJobTellsNothing()
{
    auto context = std::make_unique<QObject>();
    auto share = std::make_shared<QSemaphore>();
    bool told = false;
    QPointer<BackgroundJob> job = BackgroundJob::start(
        context.get(),
        [share](const BackgroundJob::Control &) {
            share->acquire();
            return 1;
        },
        [&told](BackgroundJob::Outcome<int> &&) { told = true; });
    QSignalSpy ended(job.data(), &BackgroundJob::ended);
    context.reset();
    QVERIFY(!job);
    share->release();
    QVERIFY(worksReturned());
    QTest::qWait(20);
    QVERIFY(!told);
    QCOMPARE(ended.size(), 0);
}

// Works that hang take threads of the program's own pool, never Qt's global
// one (on which its painting waits), and a job started beside them runs.
void tst_BackgroundJob::aHangingWorkHoldsNoOtherJob()
{
    BackgroundJob::prepareThreads();
    QObject context;
    auto share = std::make_shared<QSemaphore>();
    auto hanging = std::make_shared<QSemaphore>();
    constexpr int Hung = 3;
    QList<QPointer<BackgroundJob>> hung;
    for (int i = 0; i < Hung; ++i) {
        hung << BackgroundJob::start(
            &context,
            [share, hanging](const BackgroundJob::Control &) {
                hanging->release();
                share->acquire();
                return 0;
            },
            [](BackgroundJob::Outcome<int> &&) {});
    }
    QVERIFY(hanging->tryAcquire(Hung, 10000));
    QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);

    bool beside = false;
    BackgroundJob::start(
        &context, [](const BackgroundJob::Control &) { return 2; },
        [&beside](BackgroundJob::Outcome<int> &&outcome) { beside = outcome.value == 2; });
    QTRY_VERIFY(beside);
    for (const QPointer<BackgroundJob> &job : std::as_const(hung)) {
        QVERIFY(job && job->isRunning());
        job->cancel();
    }
    share->release(Hung);
    QVERIFY(worksReturned());
}

namespace {

// An object that records the thread it was deleted on.
class Recorded : public QObject
{
public:
    explicit Recorded(std::atomic<Qt::HANDLE> *deletedOn)
        : m_deletedOn(deletedOn)
    {}
    ~Recorded() override { *m_deletedOn = QThread::currentThreadId(); }

private:
    std::atomic<Qt::HANDLE> *m_deletedOn;
};

} // namespace

// An object handed over to the window's thread in a cancelled job's value
// is deleted there, though the value is dropped on the work's thread.
void tst_BackgroundJob::droppedObjectGoesOnItsOwnThread()
{
    QObject context;
    std::atomic<Qt::HANDLE> deletedOn = nullptr;
    auto share = std::make_shared<QSemaphore>();
    auto made = std::make_shared<QSemaphore>();
    QThread *const window = QThread::currentThread();
    BackgroundJob *job = BackgroundJob::start(
        &context,
        [share, made, window, &deletedOn](const BackgroundJob::Control &) {
            HandedOver<Recorded> object(new Recorded(&deletedOn));
            object->moveToThread(window);
            made->release();
            share->acquire();
            return object;
        },
        [](BackgroundJob::Outcome<HandedOver<Recorded>> &&) {});
    QVERIFY(made->tryAcquire(1, 10000));
    job->cancel();
    share->release();
    QVERIFY(worksReturned());
    QTRY_VERIFY(deletedOn.load() != nullptr);
    QCOMPARE(deletedOn.load(), QThread::currentThreadId());
}

void tst_BackgroundJob::manyJobsEachToldOnce()
{
    QObject context;
    constexpr int Jobs = 200;
    QList<int> told(Jobs, 0);
    int sum = 0;
    for (int i = 0; i < Jobs; ++i) {
        BackgroundJob::start(
            &context, [i](const BackgroundJob::Control &) { return i; },
            [&told, &sum, i](BackgroundJob::Outcome<int> &&outcome) {
                ++told[i];
                sum += outcome.value.value_or(-1000000);
            });
    }
    QTRY_VERIFY(std::all_of(told.begin(), told.end(), [](int n) { return n > 0; }));
    QTest::qWait(20);
    QCOMPARE(told, QList<int>(Jobs, 1));
    QCOMPARE(sum, Jobs * (Jobs - 1) / 2);
    QVERIFY(worksReturned());
}

QTEST_GUILESS_MAIN(tst_BackgroundJob)
#include "tst_backgroundjob.moc"
