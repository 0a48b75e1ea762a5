#include "files/savefile.h"

#include "files/filemessages.h"
#include "files/filename.h"
#include "files/filemetadata.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace {

// As many links as the kernel follows before it gives up.
constexpr int MaxSymlinks = 40;
// Files are written, and the old content copied, in pieces of this size.
constexpr qsizetype CopyPiece = 1024 * 1024;
// A companion's name when its plain one is taken: "-" and six letters and
// digits, drawn anew for each try, so that nobody can take them all before.
constexpr int TagLength = 6;
constexpr int NameTries = 100;

FileResult failure(const QString &path, const QString &reason)
{
    return commandFailure(FileCommand::Save, path, reason);
}

QString shown(const QByteArray &name)
{
    return displayFileName(fileNameFromNative(name));
}

// The flags of chattr of the file or folder at name, where they can be read.
int inodeFlags(const QByteArray &name)
{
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

// Why the kernel refused with EPERM what the permissions allow: the flags
// that chattr sets, which bind root as well. Empty where neither is set.
QString flagsForbid(const QByteArray &name, bool folder)
{
    const int flags = inodeFlags(name);
    if (flags & FS_IMMUTABLE_FL)
        return folder ? QStringLiteral("変更できないフォルダー（immutable 属性、chattr +i）です。")
                      : QStringLiteral("変更できないファイル（immutable 属性、chattr +i）なので、"
                                       "書き込めません。");
    if ((flags & FS_APPEND_FL) && !folder)
        return QStringLiteral("追加書き込みしかできないファイル（append-only 属性、chattr +a）"
                              "なので、書き換えられません。");
    return {};
}

// Whether the filesystem that holds name is read-only by now: a disk's
// filesystem turns so when it meets an error (errors=remount-ro).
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
    case EROFS:
        return QStringLiteral("ディスクへの書き込みを確かめられませんでした。"
                              "ディスクが読み取り専用になりました。");
    default:
        return QStringLiteral("ディスクへの書き込みを確かめられませんでした（%1）。")
            .arg(systemError(error));
    }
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

bool sameFile(const struct stat &one, const struct stat &other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The hidden names beside the file of the program's own, for a file being
// written that is not yet what it will be ("new": the new content of a
// replacement, or a copy being made) and for the copy of the old content
// while the file is written in place ("backup"). First the same name every
// time, so that a save finds what a save killed before it left there; where
// that is taken by what is not to be removed, the same with a tag drawn at
// random after it. A long name is cut short at a character's start and told
// apart by a hash of the whole, with room for the tag.
enum class Kind { New, Backup };

QByteArray companionStem(const QByteArray &name, Kind kind)
{
    const QByteArray suffix = kind == Kind::New ? ".quorvane-new" : ".quorvane-backup";
    QByteArray base = baseOf(name);
    if (1 + base.size() + suffix.size() + 1 + TagLength > NAME_MAX) {
        quint32 hash = 2166136261u;
        for (const char byte : base)
            hash = (hash ^ quint8(byte)) * 16777619u;
        const QByteArray tag = '~' + QByteArray::number(hash, 16);
        qsizetype keep = NAME_MAX - 1 - suffix.size() - 1 - TagLength - tag.size();
        while (keep > 0 && (quint8(base[keep]) & 0xC0) == 0x80)
            --keep;
        base = base.left(keep) + tag;
    }
    return folderOf(name) + "/." + base + suffix;
}

// The stem itself for the first try, then the stem with a tag. Lower-case
// letters, since a name that differs only in case is the same name on FAT,
// exFAT and CIFS.
QByteArray companionName(const QByteArray &stem, int attempt)
{
    if (attempt == 0)
        return stem;
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = stem + '-';
    for (int i = 0; i < TagLength; ++i)
        name += Letters[QRandomGenerator::system()->bounded(int(sizeof Letters - 1))];
    return name;
}

bool isCompanionOf(const QByteArray &entry, const QByteArray &stemBase)
{
    if (!entry.startsWith(stemBase))
        return false;
    if (entry.size() == stemBase.size())
        return true;
    if (entry.size() != stemBase.size() + 1 + TagLength || entry[stemBase.size()] != '-')
        return false;
    return std::all_of(entry.begin() + stemBase.size() + 1, entry.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// What lies under the companion names of a file.
struct Companion {
    QByteArray name;
    Kind kind;
    struct stat info;
};

QList<Companion> companionsOf(const QByteArray &name)
{
    const QByteArray folder = folderOf(name);
    const QByteArray newBase = baseOf(companionStem(name, Kind::New));
    const QByteArray backupBase = baseOf(companionStem(name, Kind::Backup));
    QList<Companion> found;
    DIR *entries = ::opendir(folder.constData());
    if (!entries)
        return found;
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArray entryName(entry->d_name);
        const bool isNew = isCompanionOf(entryName, newBase);
        if (!isNew && !isCompanionOf(entryName, backupBase))
            continue;
        Companion companion{folder + '/' + entryName, isNew ? Kind::New : Kind::Backup, {}};
        if (::lstat(companion.name.constData(), &companion.info) == 0)
            found.append(companion);
    }
    ::closedir(entries);
    return found;
}

// Whether a companion is the program's, left by a save of the file: a file
// of the user's, or of the file's owner (root saving a user's file, or a
// filesystem that shows one owner for every file, as FAT, exFAT and CIFS
// mounted without uid= do); never a folder, a link or a stranger's file that
// happens to have the name.
bool leftBySave(const Companion &companion, uid_t fileOwner)
{
    return S_ISREG(companion.info.st_mode) &&
           (companion.info.st_uid == ::geteuid() || companion.info.st_uid == fileOwner);
}

// The copies of old content that interrupted saves left beside the file,
// the newest first: the user's, never removed nor written over by a save. An
// empty one holds nothing to keep.
QList<Companion> keptCopies(const QList<Companion> &companions, uid_t fileOwner)
{
    QList<Companion> kept;
    for (const Companion &companion : companions) {
        if (companion.kind == Kind::Backup && leftBySave(companion, fileOwner) &&
            companion.info.st_size > 0)
            kept.append(companion);
    }
    std::sort(kept.begin(), kept.end(), [](const Companion &one, const Companion &other) {
        if (one.info.st_mtim.tv_sec != other.info.st_mtim.tv_sec)
            return one.info.st_mtim.tv_sec > other.info.st_mtim.tv_sec;
        return one.info.st_mtim.tv_nsec > other.info.st_mtim.tv_nsec;
    });
    return kept;
}

// Removes what killed saves left that holds nothing of the user's: a new
// content that was never renamed, a copy that was never finished, an empty
// copy. What cannot be removed stays; the save takes another name.
void removeLeftovers(const QList<Companion> &companions, uid_t fileOwner)
{
    for (const Companion &companion : companions) {
        if (leftBySave(companion, fileOwner) &&
            (companion.kind == Kind::New || companion.info.st_size == 0))
            ::unlink(companion.name.constData());
    }
}

// A new file beside the file, open for writing: without a name where the
// filesystem allows it (O_TMPFILE), so that nothing is left if the program
// is killed while it is written; otherwise under the first free "new" name.
struct Made {
    Fd fd;
    QByteArray name; // empty while it has none
    int error = 0;
};

Made makeBeside(const QByteArray &name, mode_t mode)
{
    Made made;
    made.fd = Fd(::open(folderOf(name).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (made.fd.isValid())
        return made;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
        made.error = errno;
        return made;
    }
    const QByteArray stem = companionStem(name, Kind::New);
    for (int attempt = 0; attempt < NameTries; ++attempt) {
        const QByteArray candidate = companionName(stem, attempt);
        made.fd = Fd(::open(candidate.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode));
        if (made.fd.isValid()) {
            made.name = candidate;
            return made;
        }
        if (errno != EEXIST)
            break;
    }
    made.error = errno;
    return made;
}

QString notMade(const Made &made, const QByteArray &name)
{
    if (made.error == EACCES || made.error == EROFS || made.error == EPERM)
        return notWritable(made.error, folderOf(name), true);
    if (made.error == EEXIST)
        return QStringLiteral("使える名前が見つかりませんでした。");
    return writeFailed(made.error);
}

// Gives an unnamed file the first free name of the stem; 0 or the error.
int nameUnnamed(int fd, const QByteArray &stem, QByteArray *named)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < NameTries; ++attempt) {
        const QByteArray candidate = companionName(stem, attempt);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, candidate.constData(),
                     AT_SYMLINK_FOLLOW) == 0) {
            *named = candidate;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// Renames a file to the first free name of the stem, never over another;
// 0 or the error. Where the filesystem cannot refuse to replace (FUSE, NFS
// v3), the name is looked at first: the lock on the file keeps other saves
// of it away meanwhile.
int renameToFree(const QByteArray &from, const QByteArray &stem, QByteArray *named)
{
    for (int attempt = 0; attempt < NameTries; ++attempt) {
        const QByteArray candidate = companionName(stem, attempt);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, candidate.constData(),
                        RENAME_NOREPLACE) == 0) {
            *named = candidate;
            return 0;
        }
        if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
            struct stat taken;
            if (::lstat(candidate.constData(), &taken) == 0)
                continue;
            if (errno != ENOENT)
                return errno;
            if (::rename(from.constData(), candidate.constData()) == 0) {
                *named = candidate;
                return 0;
            }
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// How writing a file came out: saved, failed with a message, or not begun
// because a replacement would change what the file is, in which case it is
// written in place instead. A save may have something to tell beside.
struct Outcome {
    enum Kind { Saved, Failed, WriteInPlace } kind;
    QString reason;
    QStringList notes;
};

QString lostOnWrite(const QStringList &lost)
{
    return QStringLiteral("書き込むとシステムが外す%1を、元どおりに付け直せませんでした。")
        .arg(lost.join(QStringLiteral("と")));
}

// Writes a new file beside the old one, makes it what the old one is, syncs
// it and renames it over the old one. Until the rename the old file is as it
// was; a rename does not change the file only where the new file has all
// that the old one had.
Outcome replace(const QByteArray &name, QByteArrayView bytes, const struct stat *old,
                const ClearedByWrite &cleared)
{
    // A new file takes the usual mode, as the umask or the folder's default
    // ACL has it; a replacement is closed to others until it has the old
    // file's mode.
    Made made = makeBeside(name, old ? 0600 : 0666);
    if (!made.fd.isValid())
        return {Outcome::Failed,
                QStringLiteral("新しいファイルを作れませんでした。") + notMade(made, name),
                {}};
    Fd &fd = made.fd;
    const auto dropped = [&](Outcome::Kind kind, const QString &reason) {
        fd.close();
        if (!made.name.isEmpty())
            ::unlink(made.name.constData());
        return Outcome{kind, reason, {}};
    };
    if (old && !carryOverMetadata(name, *old, fd.get()))
        return dropped(Outcome::WriteInPlace, {});
    int error = writeAll(fd.get(), bytes);
    if (error)
        return dropped(Outcome::Failed, writeFailed(error));
    QStringList notes;
    if (old) {
        if (const QStringList lost = restoreClearedByWrite(fd.get(), cleared); !lost.isEmpty())
            notes << lostOnWrite(lost);
    }
    if ((error = fsyncFd(fd.get())))
        return dropped(Outcome::Failed, syncFailed(error));
    if (made.name.isEmpty()) {
        const QByteArray stem = companionStem(name, Kind::New);
        if ((error = nameUnnamed(fd.get(), stem, &made.name)))
            return dropped(Outcome::Failed, QStringLiteral("「%1」を作れませんでした（%2）。")
                                                .arg(shown(stem), systemError(error)));
    }
    if ((error = fd.close()))
        return dropped(Outcome::Failed, syncFailed(error));
    if (::rename(made.name.constData(), name.constData()) != 0) {
        error = errno;
        ::unlink(made.name.constData());
        // A file bind-mounted over another, or a filesystem that renames no
        // file over another, is still written in place.
        if (old && (error == EBUSY || error == EXDEV || error == EPERM || error == EACCES ||
                    error == EOPNOTSUPP || error == EINVAL || error == ENOSYS))
            return {Outcome::WriteInPlace, {}, {}};
        return {
            Outcome::Failed,
            QStringLiteral("ファイルを置き換えられませんでした（%1）。").arg(systemError(error)),
            {}};
    }
    if ((error = syncFolder(folderOf(name)))) {
        if (error == EROFS || turnedReadOnly(folderOf(name)))
            return {Outcome::Failed,
                    QStringLiteral("新しい内容に置き換えましたが、そのあとディスクが読み取り専用に"
                                   "なったので、フォルダーのディスクへの書き込みを確かめられません"
                                   "でした。"),
                    {}};
        return {Outcome::Failed,
                QStringLiteral("新しい内容に置き換えましたが、フォルダーのディスクへの書き込みを"
                               "確かめられませんでした（%1）。")
                    .arg(systemError(error)),
                {}};
    }
    return {Outcome::Saved, {}, notes};
}

// The copy of the old content that a write in place makes beside the file:
// its name once it has one, and what it is, so that only this very file is
// removed again.
struct Backup {
    QByteArray name;
    struct stat info {
    };
    QString failure; // why there is none
};

// Copies the old content of the file open as fd beside it, synced, before a
// byte of the file is written. The copy has a name only once it is whole and
// synced: unnamed until then where the filesystem allows it, else under a
// "new" name, and renamed. Its name is the first free "backup" name, so that
// a copy kept from an interrupted save stays as it is.
Backup makeBackup(const QByteArray &name, int fd, off_t size)
{
    const QByteArray stem = companionStem(name, Kind::Backup);
    Backup backup;
    const auto noCopy = [&](const QString &reason) {
        backup.failure =
            QStringLiteral("元の内容の控え「%1」を作れないので、何も書き込んでいません。\n%2")
                .arg(shown(stem), reason);
        return std::move(backup);
    };
    Made made = makeBeside(name, 0600);
    if (!made.fd.isValid())
        return noCopy(notMade(made, name));
    Fd &copy = made.fd;
    const auto dropped = [&](const QString &reason) {
        copy.close();
        if (!made.name.isEmpty())
            ::unlink(made.name.constData());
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
    if (made.name.isEmpty()) {
        if ((error = nameUnnamed(copy.get(), stem, &backup.name)))
            return dropped(
                QStringLiteral("名前をつけられませんでした（%1）。").arg(systemError(error)));
    }
    if (::fstat(copy.get(), &backup.info) != 0 || (error = copy.close())) {
        if (backup.name.isEmpty())
            return dropped(syncFailed(error ? error : errno));
        ::unlink(backup.name.constData());
        return noCopy(syncFailed(error ? error : errno));
    }
    if (!made.name.isEmpty()) {
        if ((error = renameToFree(made.name, stem, &backup.name))) {
            ::unlink(made.name.constData());
            return noCopy(
                QStringLiteral("名前をつけられませんでした（%1）。").arg(systemError(error)));
        }
    }
    if ((error = syncFolder(folderOf(name)))) {
        ::unlink(backup.name.constData());
        return noCopy(syncFailed(error));
    }
    return backup;
}

// The copy made for this save goes once it is no longer needed: where the
// folder lets nothing be removed (chattr +a), it is emptied, since an empty
// copy holds nothing to keep; where the disk has turned read-only, it stays
// whole. Empty, or what the user is told.
QString removeBackup(const Backup &backup)
{
    struct stat now;
    if (::lstat(backup.name.constData(), &now) != 0 || !sameFile(now, backup.info))
        return {};
    if (::unlink(backup.name.constData()) == 0 || errno == ENOENT)
        return {};
    const int error = errno;
    if (error != EROFS && !turnedReadOnly(backup.name)) {
        Fd fd(::open(backup.name.constData(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
        struct stat opened;
        if (fd.isValid() && ::fstat(fd.get(), &opened) == 0 && sameFile(opened, backup.info) &&
            ::ftruncate(fd.get(), 0) == 0 && fsyncFd(fd.get()) == 0) {
            if (inodeFlags(folderOf(backup.name)) & FS_APPEND_FL)
                return QStringLiteral("追加しかできないフォルダー（append-only 属性、chattr +a）"
                                      "なので、元の内容の控え「%1」を消せません。中身を空にして"
                                      "残しました。")
                    .arg(shown(backup.name));
            return QStringLiteral("元の内容の控え「%1」をフォルダーから消せないので（%2）、"
                                  "中身を空にして残しました。")
                .arg(shown(backup.name), systemError(error));
        }
    }
    if (error == EROFS || turnedReadOnly(backup.name))
        return QStringLiteral("そのあとディスクが読み取り専用になったので、元の内容の控え「%1」を"
                              "消せませんでした。")
            .arg(shown(backup.name));
    return QStringLiteral("元の内容の控え「%1」を消せませんでした（%2）。")
        .arg(shown(backup.name), systemError(error));
}

// After a failed write in place: the old content back from the backup,
// which is then removed; where that fails too, the backup stays and the
// message names it.
QString restoreFromBackup(const Backup &backup, int fd, off_t size, const QString &reason)
{
    Fd copy(::open(backup.name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    bool readFailed = false;
    if (copy.isValid() && copyContent(copy.get(), fd, size, &readFailed) == 0 &&
        ::ftruncate(fd, size) == 0 && fsyncFd(fd) == 0) {
        removeBackup(backup);
        return reason + QStringLiteral("\n元の内容に戻しました。");
    }
    return reason + QStringLiteral("\n元の内容は「%1」に残っています。").arg(shown(backup.name));
}

// Writes the file itself, for a file that a replacement would change (another
// user's, one with a second link or in a folder that another owns, one with
// something a new file cannot be given) and for a device. The old content is
// first copied beside it and synced; the room for the new content is then
// reserved, so that a full disk fails before the old content is touched; the
// copy goes once the new content is on disk. A save killed at any moment
// leaves the old content whole, in the file or in the copy.
Outcome writeInPlace(const QByteArray &name, QByteArrayView bytes, const struct stat &old,
                     const ClearedByWrite &cleared)
{
    const auto failed = [](const QString &reason) { return Outcome{Outcome::Failed, reason, {}}; };
    const bool regular = S_ISREG(old.st_mode);
    // Not following a link: what is opened must be the file looked at. Read
    // as well as written, for the copy, and since glibc reserves room by
    // reading and writing where the filesystem cannot (ext2, NFS v3).
    Fd fd(::open(name.constData(),
                 (regular ? O_RDWR : O_WRONLY) | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!fd.isValid()) {
        if (errno == EACCES && regular && ::access(name.constData(), R_OK) != 0)
            return failed(QStringLiteral("読み取りの権限がないので元の内容の控えを作れません。"
                                         "何も書き込んでいません。"));
        if (errno == EACCES || errno == EROFS || errno == EPERM)
            return failed(notWritable(errno, name, false));
        return failed(QStringLiteral("開けませんでした（%1）。").arg(systemError(errno)));
    }
    struct stat opened;
    if (::fstat(fd.get(), &opened) != 0 || !sameFile(opened, old))
        return failed(QStringLiteral("保存の間にファイルが入れ替わりました。"));
    if (!regular) {
        // A device has no content to keep; its writes are its own.
        if (const int error = writeAll(fd.get(), bytes))
            return failed(writeFailed(error));
        return {Outcome::Saved, {}, {}};
    }

    const Backup backup = makeBackup(name, fd.get(), opened.st_size);
    if (!backup.failure.isEmpty())
        return failed(backup.failure);
    const auto untouched = [&](const QString &reason) {
        // Only room was reserved, and what lies beyond the old end goes again.
        if (::ftruncate(fd.get(), opened.st_size) == 0 && fsyncFd(fd.get()) == 0) {
            removeBackup(backup);
            return failed(reason);
        }
        return failed(reason +
                      QStringLiteral("\n元の内容は「%1」に残っています。").arg(shown(backup.name)));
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
    QStringList notes;
    if (reason.isEmpty()) {
        if (const QStringList lost = restoreClearedByWrite(fd.get(), cleared); !lost.isEmpty())
            notes << lostOnWrite(lost);
    }
    if (reason.isEmpty() && (error = fsyncFd(fd.get())))
        reason = syncFailed(error);
    if (!reason.isEmpty())
        return failed(restoreFromBackup(backup, fd.get(), opened.st_size, reason));
    if ((error = fd.close()))
        return failed(syncFailed(error) +
                      QStringLiteral("\n元の内容は「%1」に残っています。").arg(shown(backup.name)));
    if (const QString left = removeBackup(backup); !left.isEmpty())
        notes << left;
    return {Outcome::Saved, {}, notes};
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

// The name that the path leads to, following links as the kernel would, so
// that a replacement lands on the file they lead to; what is there, or why
// it cannot be followed. A name of nothing yet has st_mode 0.
struct Resolved {
    QByteArray name;
    struct stat info {
    };
    QString failure;
};

Resolved resolve(const QString &path)
{
    Resolved resolved;
    resolved.name = nativeFileName(path);
    for (int links = 0;; ++links) {
        if (::lstat(resolved.name.constData(), &resolved.info) != 0) {
            if (errno != ENOENT) {
                resolved.failure = pathFailure(errno, resolved.name);
                return resolved;
            }
            struct stat folder;
            if (::stat(folderOf(resolved.name).constData(), &folder) != 0)
                resolved.failure = pathFailure(errno, resolved.name);
            resolved.info = {};
            return resolved;
        }
        if (!S_ISLNK(resolved.info.st_mode))
            return resolved;
        if (links == MaxSymlinks) {
            resolved.failure = pathFailure(ELOOP, resolved.name);
            return resolved;
        }
        if (followingIsProtected(resolved.name, resolved.info)) {
            resolved.failure = QStringLiteral("誰でも書き込めるフォルダーにある、ほかのユーザーの"
                                              "シンボリックリンクなので、その先には保存しません。");
            return resolved;
        }
        resolved.name = linkTarget(resolved.name, resolved.info);
        if (resolved.name.isEmpty()) {
            resolved.failure = QStringLiteral("シンボリックリンクを読めませんでした（%1）。")
                                   .arg(systemError(errno));
            return resolved;
        }
    }
}

// An advisory lock (flock) on the file for the length of its save: another
// save that holds it, of this program or of one that locks as it does, is a
// refusal, so that two saves never write one file at once. Taken through a
// descriptor of its own, for reading where writing is refused (a running
// program, an append-only file); a filesystem that has no locks is saved
// without one.
struct Lock {
    Fd fd;
    struct stat info {
    }; // the file locked
    bool held = false;
    bool busy = false;
};

Lock lockForSave(const QByteArray &name)
{
    Lock lock;
    for (const int mode : {O_RDWR, O_RDONLY, O_WRONLY}) {
        lock.fd =
            Fd(::open(name.constData(), mode | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (lock.fd.isValid())
            break;
    }
    if (!lock.fd.isValid() || ::fstat(lock.fd.get(), &lock.info) != 0)
        return lock;
    while (::flock(lock.fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        lock.busy = errno == EWOULDBLOCK;
        return lock;
    }
    lock.held = true;
    return lock;
}

QString keptNote(const QList<Companion> &kept)
{
    QStringList names;
    for (const Companion &copy : kept)
        names << QStringLiteral("「%1」").arg(shown(copy.name));
    return QStringLiteral(
               "前に保存が途中で止まったときの元の内容の控え%1は、消さずに残してあります。")
        .arg(names.join(QString()));
}

FileResult saved(const QString &path, const Outcome &outcome, const QList<Companion> &kept)
{
    QStringList notes = outcome.notes;
    if (!kept.isEmpty())
        notes << keptNote(kept);
    if (outcome.kind != Outcome::Saved) {
        FileResult result = failure(path, outcome.reason);
        if (!kept.isEmpty())
            result.error += u'\n' + keptNote(kept);
        return result;
    }
    FileResult result = FileResult::success();
    if (!notes.isEmpty())
        result.notice = QStringLiteral("ファイル「%1」に保存しました。\n%2")
                            .arg(displayFileName(path), notes.join(u'\n'));
    return result;
}

} // namespace

FileResult saveFile(const QString &path, QByteArrayView bytes)
{
    if (path.isEmpty())
        return failure(path, QStringLiteral("ファイル名がありません。"));

    // A file replaced between the look and the lock is looked at again.
    for (int tries = 0;; ++tries) {
        const Resolved resolved = resolve(path);
        if (!resolved.failure.isEmpty())
            return failure(path, resolved.failure);
        const QByteArray &name = resolved.name;
        const struct stat &info = resolved.info;
        if (info.st_mode == 0) {
            if (::access(folderOf(name).constData(), W_OK) != 0)
                return failure(path, notWritable(errno, folderOf(name), true));
            const QList<Companion> companions = companionsOf(name);
            removeLeftovers(companions, ::geteuid());
            return saved(path, replace(name, bytes, nullptr, {}),
                         keptCopies(companions, ::geteuid()));
        }

        if (S_ISDIR(info.st_mode))
            return failure(path, QStringLiteral("同じ名前のフォルダーがあります。"));
        // Renaming a new file over a device would remove the device; a pipe
        // would block the window until something reads it.
        if (S_ISCHR(info.st_mode))
            return saved(path, writeInPlace(name, bytes, info, {}), {});
        if (!S_ISREG(info.st_mode))
            return failure(path, QStringLiteral("通常のファイルではありません。"));
        if (::access(name.constData(), W_OK) != 0)
            return failure(path, notWritable(errno, name, false));
        // Neither can be written in place, and a replacement would leave a
        // new file that keeps the flag and cannot be removed.
        if (const QString flags = flagsForbid(name, false); !flags.isEmpty())
            return failure(path, flags);

        const Lock lock = lockForSave(name);
        if (lock.busy)
            return failure(path,
                           QStringLiteral("このファイルにはほかの保存が書き込んでいる最中です。"
                                          "その保存が終わってから、もう一度保存してください。"));
        if (lock.fd.isValid() && !sameFile(lock.info, info)) {
            if (tries < 3)
                continue;
            return failure(path, QStringLiteral("保存の間にファイルが入れ替わりました。"));
        }

        const QList<Companion> companions = companionsOf(name);
        removeLeftovers(companions, info.st_uid);
        const QList<Companion> kept = keptCopies(companions, info.st_uid);
        ClearedByWrite cleared;
        cleared.mode = info.st_mode & 07777;
        if (lock.fd.isValid())
            cleared = clearedByWrite(lock.fd.get(), info);

        // A rename takes no name away in a folder that is append-only.
        const bool replaceable = info.st_uid == ::geteuid() && info.st_nlink == 1 &&
                                 ::access(folderOf(name).constData(), W_OK) == 0 &&
                                 !(inodeFlags(folderOf(name)) & FS_APPEND_FL);
        if (replaceable) {
            const Outcome replaced = replace(name, bytes, &info, cleared);
            if (replaced.kind != Outcome::WriteInPlace)
                return saved(path, replaced, kept);
        }
        return saved(path, writeInPlace(name, bytes, info, cleared), kept);
    }
}

QList<LeftCopy> copiesLeftBeside(const QString &path)
{
    const Resolved resolved = resolve(path);
    if (!resolved.failure.isEmpty() || S_ISDIR(resolved.info.st_mode))
        return {};
    const QByteArray &name = resolved.name;
    const uid_t owner = resolved.info.st_mode != 0 ? resolved.info.st_uid : ::geteuid();
    if (S_ISREG(resolved.info.st_mode)) {
        // The copy of a save that still runs is no leftover; the lock goes
        // with the descriptor.
        const Fd fd(
            ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
        if (fd.isValid() && ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            return {};
    }
    QList<LeftCopy> copies;
    for (const Companion &copy : keptCopies(companionsOf(name), owner)) {
        const qint64 made =
            qint64(copy.info.st_mtim.tv_sec) * 1000 + copy.info.st_mtim.tv_nsec / 1000000;
        copies.append({fileNameFromNative(copy.name), qint64(copy.info.st_size),
                       QDateTime::fromMSecsSinceEpoch(made)});
    }
    return copies;
}
