#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/vfs.h>
#include <unistd.h>

// A share whose server has stopped answering: the tests' FUSE filesystem
// (tests/unit/faultfs.cpp) over a folder of its own, on which every read of
// one file hangs until answer(). A test that might block the window's thread
// on it arms a watchdog that answers after a while, so that the test ends,
// and fails, rather than hanging for good. Answered and unmounted when it
// goes. Needs /dev/fuse and QUORVANE_FAULTFS, the filesystem's program.
class HungShare
{
public:
    // Mounted below root, hanging on reads of the file hung; null, with why,
    // where there is no FUSE.
    static std::unique_ptr<HungShare> mount(const QString &root, const QString &hung,
                                            QString *why)
    {
#ifdef QUORVANE_FAULTFS
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            *why = QStringLiteral("no /dev/fuse here");
            return nullptr;
        }
        std::unique_ptr<HungShare> share(new HungShare(root));
        if (!QDir().mkpath(share->m_backing) || !QDir().mkpath(share->m_point)) {
            *why = QStringLiteral("cannot make the folders below ") + root;
            return nullptr;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        share->m_process.setProcessEnvironment(environment);
        share->m_process.start(QStringLiteral(QUORVANE_FAULTFS),
                               {share->m_backing, share->m_point,
                                QStringLiteral("--hang-read=") + hung});
        share->m_pid = pid_t(share->m_process.processId());
        for (int waited = 0; waited < 200; ++waited) {
            struct statfs info {};
            constexpr long FuseMagic = 0x65735546;
            if (::statfs(QFile::encodeName(share->m_point).constData(), &info) == 0 &&
                info.f_type == FuseMagic)
                return share;
            if (share->m_process.waitForFinished(50)) {
                *why = QStringLiteral("the FUSE filesystem did not start: ") +
                       QString::fromLocal8Bit(share->m_process.readAllStandardError());
                return nullptr;
            }
        }
        *why = QStringLiteral("the FUSE filesystem did not mount in 10 s");
        return nullptr;
#else
        Q_UNUSED(root);
        Q_UNUSED(hung);
        *why = QStringLiteral("built without libfuse3-dev");
        return nullptr;
#endif
    }

    ~HungShare()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_over = true;
        }
        m_wake.notify_all();
        if (m_watchdog.joinable())
            m_watchdog.join();
        answer();
        if (m_process.state() != QProcess::NotRunning) {
            // A file still open keeps it busy for a moment.
            for (int tries = 0; tries < 50 && unmount({m_point}) != 0; ++tries)
                ::usleep(100'000);
            if (!m_process.waitForFinished(10000)) {
                unmount({QStringLiteral("-l"), m_point});
                m_process.kill();
                m_process.waitForFinished(10000);
            }
        }
    }

    QString path(const QString &name) const { return m_point + QLatin1Char('/') + name; }
    QString backing(const QString &name) const { return m_backing + QLatin1Char('/') + name; }

    // The server is back: every read answers from now on.
    void answer()
    {
        if (m_pid > 0 && m_process.state() != QProcess::NotRunning)
            ::kill(m_pid, SIGUSR1);
    }

    // Answers by itself after seconds, unless the share goes first.
    void answerAfter(int seconds)
    {
        m_watchdog = std::thread([this, seconds] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_wake.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_over; })) {
                m_watchdogAnswered = true;
                ::kill(m_pid, SIGUSR1);
            }
        });
    }
    // Whether the watchdog had to answer: something waited for the read.
    bool watchdogAnswered() const { return m_watchdogAnswered; }

private:
    explicit HungShare(const QString &root)
        : m_backing(root + QStringLiteral("/backing"))
        , m_point(root + QStringLiteral("/mounted"))
    {}

    static int unmount(const QStringList &arguments)
    {
        return QProcess::execute(QStringLiteral("umount"), arguments);
    }

    QString m_backing;
    QString m_point;
    QProcess m_process;
    pid_t m_pid = 0;
    std::thread m_watchdog;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_over = false;
    std::atomic<bool> m_watchdogAnswered = false;
};
