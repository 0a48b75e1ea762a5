#include "files/saveinplace.h"

#include "files/filemessages.h"
#include "files/savecompanions.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <unistd.h>

namespace saving {

namespace {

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

// The file looked at as old, opened to be written itself: not following a
// link, since what is opened must be the file looked at. A regular file is
// read as well as written, for the copy, and since glibc reserves room by
// reading and writing where the filesystem cannot (ext2, NFS v3).
struct Opened {
    Fd fd;
    struct stat info {
    };
    QString failure; // why it is not open, or not the file looked at
};

Opened openLookedAt(const QByteArray &name, const struct stat &old)
{
    const bool regular = S_ISREG(old.st_mode);
    Opened opened;
    opened.fd = Fd(::open(name.constData(),
                          (regular ? O_RDWR : O_WRONLY) | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!opened.fd.isValid()) {
        if (errno == EACCES && regular && ::access(name.constData(), R_OK) != 0)
            opened.failure = QStringLiteral("読み取りの権限がないので元の内容の控えを作れません。"
                                            "何も書き込んでいません。");
        else if (errno == EACCES || errno == EROFS || errno == EPERM)
            opened.failure = notWritable(errno, name, false);
        else
            opened.failure =
                QStringLiteral("開けませんでした（%1）。").arg(systemError(errno));
        return opened;
    }
    if (::fstat(opened.fd.get(), &opened.info) != 0 || !sameFile(opened.info, old))
        opened.failure = QStringLiteral("保存の間にファイルが入れ替わりました。");
    return opened;
}

} // namespace

Outcome writeInPlace(const QByteArray &name, QByteArrayView bytes, const struct stat &old,
                     const ClearedByWrite &cleared)
{
    const auto failed = [](const QString &reason) { return Outcome{Outcome::Failed, reason, {}}; };
    Opened file = openLookedAt(name, old);
    if (!file.failure.isEmpty())
        return failed(file.failure);
    Fd &fd = file.fd;
    const struct stat &opened = file.info;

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

Outcome writeDevice(const QByteArray &name, QByteArrayView bytes, const struct stat &old)
{
    const Opened device = openLookedAt(name, old);
    if (!device.failure.isEmpty())
        return {Outcome::Failed, device.failure, {}};
    if (const int error = writeAll(device.fd.get(), bytes))
        return {Outcome::Failed, writeFailed(error), {}};
    return {Outcome::Saved, {}, {}};
}

} // namespace saving
