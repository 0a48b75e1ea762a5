/*
 * Writes and reads whole fixture files, and lowers and raises the soft limit on the process's
 * address space. limitMemoryTo counts from what is taken at the moment of the call, so memory
 * mapped after it eats into extra. unlimitMemory puts the soft limit up to the hard one.
 */
#include "fixturefiles.h"

#include <QFile>

#include <sys/resource.h>

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        qFatal("cannot write the fixture %s", qPrintable(path));
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return "(cannot open " + QFile::encodeName(path) + ')';
    return in.readAll();
}

bool memoryCanBeLimited()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

bool limitMemoryTo(qint64 extra)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    qint64 taken = 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The kernel gives the size in kB: "VmSize: 20480 kB" becomes 20480 * 1024 = 20971520
        // bytes.
        if (line.startsWith("VmSize:"))
            taken = line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    rlimit limit{};
    // A taken of 0 means no size was read, and extra alone would be no sensible limit.
    if (taken == 0 || ::getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    limit.rlim_cur = rlim_t(taken + extra);
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

bool unlimitMemory()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}
