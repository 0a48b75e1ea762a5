#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

// The steps that every way of saving takes (savefile.cpp says which way a
// save takes): writing and syncing what is written, and telling the user
// what went wrong in words about the file, not error numbers.
namespace saving {

// A file descriptor that is closed when it goes, for the paths on which an
// error has already been reported; where the close itself matters, close()
// reports it.
class Fd
{
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    Fd(Fd &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {}
    Fd &operator=(Fd &&other) noexcept
    {
        if (this != &other) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    // 0, or the error number of the close.
    int close()
    {
        const int fd = std::exchange(m_fd, -1);
        return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
    }

private:
    int m_fd;
};

// A file name of the system as a message shows it.
QString shown(const QByteArray &name);

// The flags of chattr of the file or folder at name, where they can be read.
int inodeFlags(const QByteArray &name);

// Why the kernel refused with EPERM what the permissions allow: the flags
// that chattr sets, which bind root as well. Empty where neither is set.
QString flagsForbid(const QByteArray &name, bool folder);

// Whether the filesystem that holds name is read-only by now: a disk's
// filesystem turns so when it meets an error (errors=remount-ro).
bool turnedReadOnly(const QByteArray &name);

// Why the file, or the folder, at name may not be written: error as open or
// access told it.
QString notWritable(int error, const QByteArray &name, bool folder);

// A write that failed with error, told as its cause.
QString writeFailed(int error);

// fsync and close are where a disk, or a network filesystem, reports that
// what was written did not get there.
QString syncFailed(int error);

// 0, or the error number that stopped the writing: at the offset, or where
// the file's position is for a negative one (a device). A write stops short
// without an error at a full disk or a size limit; writing the rest then
// fails, and the error tells why.
int writeAll(int fd, QByteArrayView bytes, off_t offset = -1);

// Copies size bytes from the start of one file to the start of another.
// 0, or the error number; a read error counts as the source's.
int copyContent(int from, int to, off_t size, bool *readFailed);

// fsync, tried again when a signal cuts it short; 0, or the error number.
int fsyncFd(int fd);

// Makes a folder's entries as durable as the files in it: a new name or a
// rename is on disk only once its folder is. A filesystem that cannot sync
// a folder says EINVAL; then there is nothing more to do.
int syncFolder(const QByteArray &folder);

// The last part of a name: the file's own name in its folder.
QByteArray baseOf(const QByteArray &name);

// Whether two looks are at the very same file.
bool sameFile(const struct stat &one, const struct stat &other);

// How writing a file came out: saved, failed with a message, or not begun
// because a replacement would change what the file is, in which case it is
// written in place instead. A save may have something to tell beside.
struct Outcome {
    enum Kind { Saved, Failed, WriteInPlace } kind;
    QString reason;
    QStringList notes;
};

// What the user is told of the bits and the capability that the system took
// from the file when it was written and that could not be set again.
QString lostOnWrite(const QStringList &lost);

} // namespace saving
