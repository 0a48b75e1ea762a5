#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <csignal>
#include <memory>

#include <sys/vfs.h>
#include <unistd.h>

// The tests' FUSE filesystem (tests/unit/faultfs.cpp) mounted over a folder
// of its own below a root, with the faults its options name: fsync or close
// failing for files named, the reads of a file hanging until it is told to
// answer. Answered and unmounted when it goes. Needs /dev/fuse and
// QUORVANE_FAULTFS, the filesystem's program, which the tests that use it
// are built with where libfuse3-dev is installed.
class FaultFs
{
public:
    // Mounted, or null with why where it cannot be.
    static std::unique_ptr<FaultFs> start(const QString &root, const QStringList &faults,
                                          QString *why)
    {
#ifdef QUORVANE_FAULTFS
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            *why = QStringLiteral("no /dev/fuse here");
            return nullptr;
        }
        std::unique_ptr<FaultFs> fs(new FaultFs(root));
        if (!QDir().mkpath(fs->m_backing) || !QDir().mkpath(fs->m_point)) {
            *why = QStringLiteral("cannot make the folders below ") + root;
            return nullptr;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // libfuse's, at its exit.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        fs->m_process.setProcessEnvironment(environment);
        fs->m_process.start(QStringLiteral(QUORVANE_FAULTFS),
                            QStringList{fs->m_backing, fs->m_point} + faults);
        fs->m_pid = pid_t(fs->m_process.processId());
        for (int waited = 0; waited < 200; ++waited) {
            struct statfs info {};
            constexpr long FuseMagic = 0x65735546;
            if (::statfs(QFile::encodeName(fs->m_point).constData(), &info) == 0 &&
                info.f_type == FuseMagic)
                return fs;
            if (fs->m_process.waitForFinished(50)) {
                *why = QStringLiteral("the FUSE filesystem did not start: ") +
                       QString::fromLocal8Bit(fs->m_process.readAllStandardError());
                return nullptr;
            }
        }
        *why = QStringLiteral("the FUSE filesystem did not mount in 10 s");
        return nullptr;
#else
        Q_UNUSED(root);
        Q_UNUSED(faults);
        *why = QStringLiteral("built without libfuse3-dev");
        return nullptr;
#endif
    }

    ~FaultFs()
    {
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
    FaultFs(const FaultFs &) = delete;
    FaultFs &operator=(const FaultFs &) = delete;

    // A name on the filesystem, and the same name in the folder beneath it.
    QString path(const QString &name) const { return m_point + QLatin1Char('/') + name; }
    QString backing(const QString &name) const { return m_backing + QLatin1Char('/') + name; }

    // Reads that hang answer from now on.
    void answer()
    {
        if (m_pid > 0 && m_process.state() != QProcess::NotRunning)
            ::kill(m_pid, SIGUSR1);
    }

private:
    explicit FaultFs(const QString &root)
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
};
