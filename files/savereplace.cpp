/*
 * Puts the new content in a separate file and moves it over the old name in one rename, so that a
 * reader finds either the old file or the new one. The order matters: metadata, content, cleared
 * bits, fsync, name, close, rename, folder sync. A failure up to the rename drops the new file;
 * one after it can only be reported, since the new content already has the name.
 */
#include "files/savereplace.h"

#include "files/filemessages.h"
#include "files/savecompanions.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace saving {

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
    // Closing is enough to free a file that has no name yet; one with a name must be unlinked too.
    const auto dropped = [&](Outcome::Kind kind, const QString &reason) {
        fd.close();
        if (!made.name.isEmpty())
            ::unlink(made.name.constData());
        return Outcome{kind, reason, {}};
    };
    // Tried before any content is written, so that turning to a write in place wastes no copying.
    if (old && !carryOverMetadata(name, *old, fd.get()))
        return dropped(Outcome::WriteInPlace, {});
    int error = writeAll(fd.get(), bytes);
    if (error)
        return dropped(Outcome::Failed, writeFailed(error));
    QStringList notes;
    // Writing is what clears these, so they are set after it, and before the fsync, which then
    // covers them too.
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
    // A close may report a late write error, and here the old file is still in place. Fd gives up
    // its number even then, so the second close in dropped reaches no other descriptor.
    if ((error = fd.close()))
        return dropped(Outcome::Failed, syncFailed(error));
    if (::rename(made.name.constData(), name.constData()) != 0) {
        // Kept now, since the unlink may change errno.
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

} // namespace saving
