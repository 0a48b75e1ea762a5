/*
 * Holds the system calls and the messages that the ways of saving share. The steps that write,
 * copy and sync return 0 or an error number, so that the caller need not read errno, and that
 * number goes to writeFailed or syncFailed for a sentence to show. No state is kept between calls,
 * and descriptors passed in stay open and belong to the caller.
 */
#include "files/savesteps.h"

#include "files/filemessages.h"
#include "files/filename.h"

#include <algorithm>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>

namespace saving {

namespace {

// Files are written, and the old content copied, in pieces of this size.
constexpr qsizetype CopyPiece = 1024 * 1024;

} // namespace

QString shown(const QByteArray &name)
{
    return displayFileName(fileNameFromNative(name));
}

int inodeFlags(const QByteArray &name)
{
    // O_NONBLOCK keeps a pipe or device at the name from holding up the open. A link makes the
    // open fail, and the 0 returned then looks the same as no flags set.
    const int fd =
        ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        flags = 0;
    ::close(fd);
    return flags;
}

QString flagsForbid(const QByteArray &name, bool folder)
{
    const int flags = inodeFlags(name);
    if (flags & FS_IMMUTABLE_FL)
        return folder ? QStringLiteral("変更できないフォルダー（immutable 属性、chattr +i）です。")
                      : QStringLiteral("変更できないファイル（immutable 属性、chattr +i）なので、"
                                       "書き込めません。");
    // An append-only folder still takes new names, so it is no reason for a refusal here.
    if ((flags & FS_APPEND_FL) && !folder)
        return QStringLiteral("追加書き込みしかできないファイル（append-only 属性、chattr +a）"
                              "なので、書き換えられません。");
    return {};
}

bool turnedReadOnly(const QByteArray &name)
{
    struct statvfs info;
    return ::statvfs(name.constData(), &info) == 0 && (info.f_flag & ST_RDONLY);
}

QString notWritable(int error, const QByteArray &name, bool folder)
{
    if (error == EROFS)
        return QStringLiteral("読み取り専用のディスクです。");
    if (error == EPERM) {
        if (const QString flags = flagsForbid(name, folder); !flags.isEmpty())
            return flags;
    }
    return folder ? QStringLiteral("フォルダーに書き込む権限がありません。")
                  : QStringLiteral("書き込みの権限がありません。");
}

QString writeFailed(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("書き込みに失敗しました。ディスクに空きがありません。");
    case EDQUOT:
        return QStringLiteral("書き込みに失敗しました。ディスクの割り当て（クォータ）を超えます。");
    case EFBIG:
        return QStringLiteral("書き込みに失敗しました。ファイルの大きさの上限を超えます。");
    case EROFS:
        return QStringLiteral("書き込みに失敗しました。ディスクが読み取り専用になりました。");
    default:
        return QStringLiteral("書き込みに失敗しました（%1）。").arg(systemError(error));
    }
}

QString syncFailed(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("ディスクへの書き込みを確かめられませんでした。ディスクに空きがありません。");
    case EDQUOT:
        return QStringLiteral("ディスクへの書き込みを確かめられませんでした。"
                              "ディスクの割り当て（クォータ）を超えます。");
    case EROFS:
        return QStringLiteral("ディスクへの書き込みを確かめられませんでした。"
                              "ディスクが読み取り専用になりました。");
    default:
        return QStringLiteral("ディスクへの書き込みを確かめられませんでした（%1）。")
            .arg(systemError(error));
    }
}

int writeAll(int fd, QByteArrayView bytes, off_t offset)
{
    while (!bytes.isEmpty()) {
        const qsizetype size = std::min(bytes.size(), CopyPiece);
        // write moves the file's position by itself; pwrite leaves it alone, so the offset is
        // moved on below.
        const ssize_t count = offset < 0 ? ::write(fd, bytes.data(), size)
                                         : ::pwrite(fd, bytes.data(), size, offset);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return errno;
        // Zero bytes taken without an error could repeat this loop for ever, so it is told as a
        // full disk.
        if (count == 0)
            return ENOSPC;
        // A short count is no failure: if 300 KiB of a 1 MiB piece are taken, the next turn starts
        // 300 KiB further on.
        bytes = bytes.sliced(count);
        if (offset >= 0)
            offset += count;
    }
    return 0;
}

int copyContent(int from, int to, off_t size, bool *readFailed)
{
    // An empty file gives an empty buffer and no turn of the loop; 2.5 MiB are asked for as 1, 1
    // and 0.5 MiB.
    QByteArray piece(std::min<off_t>(size, CopyPiece), Qt::Uninitialized);
    for (off_t offset = 0; offset < size;) {
        const ssize_t count = ::pread(from, piece.data(), std::min<off_t>(piece.size(), size - offset),
                                      offset);
        if (count < 0 && errno == EINTR)
            continue;
        // The flag is set here and cleared nowhere, so the caller must start it as false; a write
        // error below leaves it so.
        if (count <= 0) {
            *readFailed = true;
            return count < 0 ? errno : EIO; // shorter than it was a moment ago
        }
        if (const int error = writeAll(to, QByteArrayView(piece).first(count), offset))
            return error;
        offset += count;
    }
    return 0;
}

int fsyncFd(int fd)
{
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

int syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES ? 0 : errno; // a folder that may be written, not read
    int error = fsyncFd(fd);
    ::close(fd);
    return error == EINVAL ? 0 : error;
}

QByteArray baseOf(const QByteArray &name)
{
    // Without a slash lastIndexOf gives -1, and mid(0) is the whole name.
    return name.mid(name.lastIndexOf('/') + 1);
}

bool sameFile(const struct stat &one, const struct stat &other)
{
    // An inode number is unique only within its filesystem, so both are compared; two hard links
    // to one file count as the same.
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

QString lostOnWrite(const QStringList &lost)
{
    return QStringLiteral("書き込むとシステムが外す%1を、元どおりに付け直せませんでした。")
        .arg(lost.join(QStringLiteral("と")));
}

} // namespace saving
