#include "files/savefile.h"

#include "files/filemessages.h"
#include "files/filemetadata.h"
#include "files/filename.h"
#include "files/savecompanions.h"
#include "files/saveinplace.h"
#include "files/savelinks.h"
#include "files/savereplace.h"
#include "files/savesteps.h"

#include <QDateTime>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace saving;

namespace {

FileResult failure(const QString &path, const QString &reason)
{
    return commandFailure(FileCommand::Save, path, reason);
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

// The three ways of saving, and how a save takes one:
//
//   the path, its links followed (savelinks) and the file locked
//     nothing there yet ........................... replace (savereplace)
//     a character device .......................... writeDevice (saveinplace)
//     a regular file
//       the user's, one link, in a folder the user
//       may write and that is not append-only ..... replace, unless the new
//                                                   file cannot be what the
//                                                   old one is: then
//       any other ................................. writeInPlace (saveinplace)
//     anything else ............................... refused
//
// Each way writes through the same steps (savesteps), and the program's own
// files beside the file are named and cleared away in one place
// (savecompanions).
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
            return saved(path, writeDevice(name, bytes, info), {});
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
