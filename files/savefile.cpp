#include "files/savefile.h"

#include "files/filemessages.h"
#include "files/filename.h"
#include "files/filemetadata.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the kernel follows before it gives up.
constexpr int MaxSymlinks = 40;
// Files are written, and the old content copied, in pieces of this size.
constexpr qsizetype CopyPiece = 1024 * 1024;

FileResult failure(const QString &path, const QString &reason)
{
    return commandFailure(FileCommand::Save, path, reason);
}

QString notWritable(int error, bool folder)
{
    if (error == EROFS)
        return QStringLiteral("読み取り専用のディスクです。");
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
    default:
        return QStringLiteral("書き込みに失敗しました（%1）。").arg(systemError(error));
    }
}

// fsync and close are where a disk, or a network filesystem, reports that
// what was written did not get there.
QString syncFailed(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("ディスクへの書き込みを確かめられませんでした。ディスクに空きがありません。");
    case EDQUOT:
        return QStringLiteral("ディスクへの書き込みを確かめられませんでした。"
                              "ディスクの割り当て（クォータ）を超えます。");
    default:
        return QStringLiteral("ディスクへの書き込みを確かめられませんでした（%1）。")
            .arg(systemError(error));
    }
}

QString shown(const QByteArray &name)
{
    return displayFileName(fileNameFromNative(name));
}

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
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
    }

private:
    int m_fd;
};

// 0, or the error number that stopped the writing: at the offset, or where
// the file's position is for a negative one (a device). A write stops short
// without an error at a full disk or a size limit; writing the rest then
// fails, and the error tells why.
int writeAll(int fd, QByteArrayView bytes, off_t offset = -1)
{
    while (!bytes.isEmpty()) {
        const qsizetype size = std::min(bytes.size(), CopyPiece);
        const ssize_t count = offset < 0 ? ::write(fd, bytes.data(), size)
                                         : ::pwrite(fd, bytes.data(), size, offset);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return errno;
        if (count == 0)
            return ENOSPC;
        bytes = bytes.sliced(count);
        if (offset >= 0)
            offset += count;
    }
    return 0;
}

// Copies size bytes from the start of one file to the start of another.
// 0, or the error number; a read error counts as the source's.
int copyContent(int from, int to, off_t size, bool *readFailed)
{
    QByteArray piece(std::min<off_t>(size, CopyPiece), Qt::Uninitialized);
    for (off_t offset = 0; offset < size;) {
        const ssize_t count = ::pread(from, piece.data(), std::min<off_t>(piece.size(), size - offset),
                                      offset);
        if (count < 0 && errno == EINTR)
            continue;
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

// Makes a folder's entries as durable as the files in it: a new name or a
// rename is on disk only once its folder is. A filesystem that cannot sync
// a folder says EINVAL; then there is nothing more to do.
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
    return name.mid(name.lastIndexOf('/') + 1);
}

// A hidden name beside the file, of the program's own, for the new content
// of a replacement ("new") or for the copy of the old content while the file
// is written in place ("backup"). The same name every time, so that a save
// finds what a save killed before it left there. A long name is cut short at
// a character's start and told apart by a hash of the whole.
QByteArray companionName(const QByteArray &name, const char *kind)
{
    const QByteArray suffix = QByteArray(".quorvane-") + kind;
    QByteArray base = baseOf(name);
    if (1 + base.size() + suffix.size() > NAME_MAX) {
        quint32 hash = 2166136261u;
        for (const char byte : base)
            hash = (hash ^ quint8(byte)) * 16777619u;
        const QByteArray tag = '~' + QByteArray::number(hash, 16);
        qsizetype keep = NAME_MAX - 1 - suffix.size() - tag.size();
        while (keep > 0 && (quint8(base[keep]) & 0xC0) == 0x80)
            --keep;
        base = base.left(keep) + tag;
    }
    return folderOf(name) + "/." + base + suffix;
}

// Removes what a killed save of this name left: a file of the user's own,
// never a folder, a link or another user's file that happens to have the
// name. 0, or the error number, EEXIST for something not to be removed.
int removeLeftover(const QByteArray &companion)
{
    struct stat info;
    if (::lstat(companion.constData(), &info) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return EEXIST;
    return ::unlink(companion.constData()) == 0 || errno == ENOENT ? 0 : errno;
}

QString leftoverInTheWay(const QByteArray &companion, int error)
{
    if (error == EEXIST)
        return QStringLiteral("保存に使う名前「%1」がほかのものに使われています。")
            .arg(shown(companion));
    return QStringLiteral("前の保存が残したファイル「%1」を消せませんでした（%2）。")
        .arg(shown(companion), systemError(error));
}

// A new file in the file's folder, without a name where the filesystem
// allows it (O_TMPFILE), so that nothing is left if the program is killed
// while it is written; otherwise under the companion name, once what a
// killed save left there is gone.
struct Created {
    int fd = -1;
    bool named = false;
    QString failure; // why there is none: the folder's reason, or a leftover's
    int error = 0;
};

Created createBeside(const QByteArray &name, const QByteArray &companion, mode_t mode)
{
    Created created;
    created.fd = ::open(folderOf(name).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (created.fd >= 0)
        return created;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
        created.error = errno;
        return created;
    }
    if (const int error = removeLeftover(companion)) {
        created.failure = leftoverInTheWay(companion, error);
        return created;
    }
    created.named = true;
    created.fd = ::open(companion.constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    if (created.fd < 0) {
        created.error = errno;
        if (errno == EEXIST) // made by another save of the same name meanwhile
            created.failure = leftoverInTheWay(companion, EEXIST);
    }
    return created;
}

QString notCreated(const Created &created)
{
    if (!created.failure.isEmpty())
        return created.failure;
    if (created.error == EACCES || created.error == EROFS)
        return notWritable(created.error, true);
    return writeFailed(created.error);
}

// Gives an unnamed file the companion name, in place of one a killed save
// left there.
QString nameUnnamed(int fd, const QByteArray &companion)
{
    if (const int error = removeLeftover(companion))
        return leftoverInTheWay(companion, error);
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, companion.constData(),
                 AT_SYMLINK_FOLLOW) != 0)
        return QStringLiteral("「%1」を作れませんでした（%2）。")
            .arg(shown(companion), systemError(errno));
    return {};
}

// How writing a file came out: saved, failed with a message, or not begun
// because a replacement would change what the file is, in which case it is
// written in place instead.
struct Outcome {
    enum Kind { Saved, Failed, WriteInPlace } kind;
    QString reason;
};

// Removes what killed saves of the name left, once the new content is whole
// and on disk: a copy of an old content is older than what was just saved
// over it, and a new content that was not renamed is older still.
void removeLeftovers(const QByteArray &name)
{
    removeLeftover(companionName(name, "backup"));
    removeLeftover(companionName(name, "new"));
}

// Writes a new file beside the old one, makes it what the old one is, syncs
// it and renames it over the old one. Until the rename the old file is as it
// was; a rename does not change the file only where the new file has all
// that the old one had.
Outcome replace(const QByteArray &name, QByteArrayView bytes, const struct stat *old)
{
    const QByteArray companion = companionName(name, "new");
    // A new file takes the usual mode, as the umask or the folder's default
    // ACL has it; a replacement is closed to others until it has the old
    // file's mode.
    Created created = createBeside(name, companion, old ? 0600 : 0666);
    if (created.fd < 0)
        return {Outcome::Failed, QStringLiteral("新しいファイルを作れませんでした。") +
                                     notCreated(created)};
    Fd fd(created.fd);
    bool named = created.named;
    const auto dropped = [&](Outcome::Kind kind, const QString &reason) {
        fd.close();
        if (named)
            ::unlink(companion.constData());
        return Outcome{kind, reason};
    };
    if (old && !carryOverMetadata(name, *old, fd.get()))
        return dropped(Outcome::WriteInPlace, {});
    int error = writeAll(fd.get(), bytes);
    if (error)
        return dropped(Outcome::Failed, writeFailed(error));
    if ((error = fsyncFd(fd.get())))
        return dropped(Outcome::Failed, syncFailed(error));
    if (!named) {
        if (const QString unnamed = nameUnnamed(fd.get(), companion); !unnamed.isEmpty())
            return dropped(Outcome::Failed, unnamed);
        named = true;
    }
    if ((error = fd.close()))
        return dropped(Outcome::Failed, syncFailed(error));
    if (::rename(companion.constData(), name.constData()) != 0) {
        error = errno;
        ::unlink(companion.constData());
        // A file bind-mounted over another, or a filesystem that renames no
        // file over another, is still written in place.
        if (old && (error == EBUSY || error == EXDEV || error == EPERM || error == EACCES ||
                    error == EOPNOTSUPP || error == EINVAL || error == ENOSYS))
            return {Outcome::WriteInPlace, {}};
        return {Outcome::Failed, QStringLiteral("ファイルを置き換えられませんでした（%1）。")
                                     .arg(systemError(error))};
    }
    if ((error = syncFolder(folderOf(name))))
        return {Outcome::Failed,
                QStringLiteral("新しい内容に置き換えましたが、フォルダーのディスクへの書き込みを"
                               "確かめられませんでした（%1）。")
                    .arg(systemError(error))};
    removeLeftovers(name);
    return {Outcome::Saved, {}};
}

// Copies the old content of the file open as fd into the backup companion,
// synced with its name, before a byte of the file is written. Empty, or the
// message that says why there is no copy.
QString makeBackup(const QByteArray &name, const QByteArray &backup, int fd, off_t size)
{
    const auto noCopy = [&backup](const QString &reason) {
        return QStringLiteral("元の内容の控え「%1」を作れないので、何も書き込んでいません。\n%2")
            .arg(shown(backup), reason);
    };
    Created created = createBeside(name, backup, 0600);
    if (created.fd < 0)
        return noCopy(notCreated(created));
    Fd copy(created.fd);
    bool named = created.named;
    const auto dropped = [&](const QString &reason) {
        copy.close();
        if (named)
            ::unlink(backup.constData());
        return noCopy(reason);
    };
    bool readFailed = false;
    int error = copyContent(fd, copy.get(), size, &readFailed);
    if (error)
        return dropped(readFailed
                           ? QStringLiteral("読み取りに失敗しました（%1）。").arg(systemError(error))
                           : writeFailed(error));
    if ((error = fsyncFd(copy.get())))
        return dropped(syncFailed(error));
    if (!named) {
        if (const QString unnamed = nameUnnamed(copy.get(), backup); !unnamed.isEmpty())
            return dropped(unnamed);
        named = true;
    }
    if ((error = copy.close()))
        return dropped(syncFailed(error));
    if ((error = syncFolder(folderOf(name))))
        return dropped(syncFailed(error));
    return {};
}

// After a failed write in place: the old content back from the backup,
// which is then removed; where that fails too, the backup stays and the
// message names it.
QString restoreFromBackup(const QByteArray &backup, int fd, off_t size, const QString &reason)
{
    Fd copy(::open(backup.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    bool readFailed = false;
    if (copy.isValid() && copyContent(copy.get(), fd, size, &readFailed) == 0 &&
        ::ftruncate(fd, size) == 0 && fsyncFd(fd) == 0) {
        ::unlink(backup.constData());
        return reason + QStringLiteral("\n元の内容に戻しました。");
    }
    return reason + QStringLiteral("\n元の内容は「%1」に残っています。").arg(shown(backup));
}

// Writes the file itself, for a file that a replacement would change (another
// user's, one with a second link or in a folder that another owns, one with
// something a new file cannot be given) and for a device. The old content is
// first copied beside it and synced; the room for the new content is then
// reserved, so that a full disk fails before the old content is touched; the
// copy goes once the new content is on disk. A save killed at any moment
// leaves the old content whole, in the file or in the copy.
QString writeInPlace(const QByteArray &name, QByteArrayView bytes, const struct stat &old)
{
    const bool regular = S_ISREG(old.st_mode);
    // Not following a link: what is opened must be the file looked at. Read
    // as well as written, for the copy, and since glibc reserves room by
    // reading and writing where the filesystem cannot (ext2, NFS v3).
    Fd fd(::open(name.constData(),
                 (regular ? O_RDWR : O_WRONLY) | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!fd.isValid()) {
        if (errno == EACCES && regular && ::access(name.constData(), R_OK) != 0)
            return QStringLiteral("読み取りの権限がないので元の内容の控えを作れません。"
                                  "何も書き込んでいません。");
        if (errno == EACCES || errno == EROFS)
            return notWritable(errno, false);
        return QStringLiteral("開けませんでした（%1）。").arg(systemError(errno));
    }
    struct stat opened;
    if (::fstat(fd.get(), &opened) != 0 || opened.st_dev != old.st_dev ||
        opened.st_ino != old.st_ino)
        return QStringLiteral("保存の間にファイルが入れ替わりました。");
    if (!regular) {
        // A device has no content to keep; its writes are its own.
        if (const int error = writeAll(fd.get(), bytes))
            return writeFailed(error);
        return {};
    }

    const QByteArray backup = companionName(name, "backup");
    if (const QString noCopy = makeBackup(name, backup, fd.get(), opened.st_size);
        !noCopy.isEmpty())
        return noCopy;
    const auto untouched = [&](const QString &reason) {
        // Only room was reserved, and what lies beyond the old end goes again.
        if (::ftruncate(fd.get(), opened.st_size) == 0 && fsyncFd(fd.get()) == 0) {
            ::unlink(backup.constData());
            return reason;
        }
        return reason + QStringLiteral("\n元の内容は「%1」に残っています。").arg(shown(backup));
    };
    if (bytes.size() > 0) {
        if (const int error = ::posix_fallocate(fd.get(), 0, bytes.size()))
            return untouched(writeFailed(error));
        // A network filesystem may report the lack of room only at the sync.
        if (bytes.size() > opened.st_size) {
            if (const int error = fsyncFd(fd.get()))
                return untouched(syncFailed(error));
        }
    }
    int error = writeAll(fd.get(), bytes, 0);
    QString reason = error ? writeFailed(error) : QString();
    if (!error && ::ftruncate(fd.get(), bytes.size()) != 0)
        reason = writeFailed(errno);
    if (reason.isEmpty() && (error = fsyncFd(fd.get())))
        reason = syncFailed(error);
    if (!reason.isEmpty())
        return restoreFromBackup(backup, fd.get(), opened.st_size, reason);
    if ((error = fd.close()))
        return syncFailed(error) +
               QStringLiteral("\n元の内容は「%1」に残っています。").arg(shown(backup));
    removeLeftovers(name);
    return {};
}

// The kernel's protected-symlinks rule: a link in a sticky, world-writable
// folder is followed only by its owner or where the folder's owner made it.
bool followingIsProtected(const QByteArray &link, const struct stat &linkInfo)
{
    struct stat folder;
    if (::stat(folderOf(link).constData(), &folder) != 0)
        return false;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return shared && linkInfo.st_uid != ::geteuid() && linkInfo.st_uid != folder.st_uid;
}

QByteArray linkTarget(const QByteArray &link, const struct stat &linkInfo)
{
    QByteArray target(linkInfo.st_size > 0 ? linkInfo.st_size : 256, Qt::Uninitialized);
    for (;;) {
        const ssize_t length = ::readlink(link.constData(), target.data(), target.size());
        if (length < 0)
            return {};
        if (length < target.size()) {
            target.truncate(length);
            break;
        }
        target.resize(2 * target.size()); // it grew since it was measured
    }
    if (target.startsWith('/'))
        return target;
    return folderOf(link) + '/' + target;
}

FileResult result(const QString &path, const QString &reason)
{
    return reason.isEmpty() ? FileResult::success() : failure(path, reason);
}

} // namespace

FileResult saveFile(const QString &path, QByteArrayView bytes)
{
    if (path.isEmpty())
        return failure(path, QStringLiteral("ファイル名がありません。"));

    // The links are followed here, as the kernel would follow them, so that
    // a replacement lands on the file they lead to.
    QByteArray name = nativeFileName(path);
    struct stat info;
    for (int links = 0;; ++links) {
        if (::lstat(name.constData(), &info) != 0) {
            if (errno != ENOENT)
                return failure(path, pathFailure(errno, name));
            struct stat folder;
            if (::stat(folderOf(name).constData(), &folder) != 0)
                return failure(path, pathFailure(errno, name));
            if (::access(folderOf(name).constData(), W_OK) != 0)
                return failure(path, notWritable(errno, true));
            return result(path, replace(name, bytes, nullptr).reason);
        }
        if (!S_ISLNK(info.st_mode))
            break;
        if (links == MaxSymlinks)
            return failure(path, pathFailure(ELOOP, name));
        if (followingIsProtected(name, info))
            return failure(path,
                           QStringLiteral("誰でも書き込めるフォルダーにある、ほかのユーザーの"
                                          "シンボリックリンクなので、その先には保存しません。"));
        name = linkTarget(name, info);
        if (name.isEmpty())
            return failure(path, QStringLiteral("シンボリックリンクを読めませんでした（%1）。")
                                     .arg(systemError(errno)));
    }

    if (S_ISDIR(info.st_mode))
        return failure(path, QStringLiteral("同じ名前のフォルダーがあります。"));
    // Renaming a new file over a device would remove the device; a pipe
    // would block the window until something reads it.
    if (S_ISCHR(info.st_mode))
        return result(path, writeInPlace(name, bytes, info));
    if (!S_ISREG(info.st_mode))
        return failure(path, QStringLiteral("通常のファイルではありません。"));
    if (::access(name.constData(), W_OK) != 0)
        return failure(path, notWritable(errno, false));

    const bool replaceable = info.st_uid == ::geteuid() && info.st_nlink == 1 &&
                             ::access(folderOf(name).constData(), W_OK) == 0;
    if (replaceable) {
        const Outcome replaced = replace(name, bytes, &info);
        if (replaced.kind != Outcome::WriteInPlace)
            return result(path, replaced.reason);
    }
    return result(path, writeInPlace(name, bytes, info));
}
