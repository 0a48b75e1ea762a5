#include "files/savefile.h"

#include "files/filemessages.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the kernel follows before it gives up.
constexpr int MaxSymlinks = 40;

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
    if (error == ENOSPC)
        return QStringLiteral("書き込みに失敗しました。ディスクに空きがありません。");
    return QStringLiteral("書き込みに失敗しました（%1）。").arg(systemError(error));
}

QString writeFailed(const QFileDevice &file)
{
    if (file.error() == QFileDevice::ResourceError)
        return writeFailed(ENOSPC);
    return QStringLiteral("書き込みに失敗しました（%1）。").arg(file.errorString());
}

// A write may stop short without an error (a full disk, a size limit);
// writing the rest then fails at once, and the error tells why.
bool writeAll(QFileDevice &file, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const qint64 count = file.write(bytes.data(), bytes.size());
        if (count <= 0)
            return false;
        bytes = bytes.sliced(count);
    }
    return true;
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

FileResult writeInPlace(const QString &path, const QByteArray &name, QByteArrayView bytes,
                        const struct stat &old);

// Writes a new file and renames it over the old one, if there is one. The
// new file takes the old one's mode and group; where it cannot (a group the
// user is no member of), the old file is written in place instead.
FileResult replaceAtomically(const QString &path, const QByteArray &name, QByteArrayView bytes,
                             const struct stat *old)
{
    QSaveFile file(QFile::decodeName(name));
    // Unbuffered, so every write reaches the file here and is checked.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failure(
            path, QStringLiteral("ファイルを作れませんでした（%1）。").arg(file.errorString()));
    if (old) {
        // The group first: a change of owner or group clears the set-id bits.
        if (::fchown(file.handle(), old->st_uid, old->st_gid) != 0 ||
            ::fchmod(file.handle(), old->st_mode & 07777) != 0) {
            file.cancelWriting();
            return writeInPlace(path, name, bytes, *old);
        }
    }
    // Without a commit the new file is dropped and the old one stays.
    if (!writeAll(file, bytes))
        return failure(path, writeFailed(file));
    if (!file.commit())
        return failure(
            path,
            QStringLiteral("ファイルを置き換えられませんでした（%1）。").arg(file.errorString()));
    return FileResult::success();
}

FileResult writeInPlace(const QString &path, const QByteArray &name, QByteArrayView bytes,
                        const struct stat &old)
{
    // Not following a link: what is opened must be the file looked at.
    const int fd = ::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES || errno == EROFS)
            return failure(path, notWritable(errno, false));
        return failure(path, QStringLiteral("開けませんでした（%1）。").arg(systemError(errno)));
    }
    QFile file;
    file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || opened.st_dev != old.st_dev || opened.st_ino != old.st_ino)
        return failure(path, QStringLiteral("保存の間にファイルが入れ替わりました。"));
    if (S_ISREG(old.st_mode)) {
        if (const int error = ::posix_fallocate(fd, 0, bytes.size()))
            return failure(path, writeFailed(error));
    }
    if (!writeAll(file, bytes))
        return failure(path, writeFailed(file));
    if (S_ISREG(old.st_mode)) {
        if (!file.resize(bytes.size()))
            return failure(path, writeFailed(file));
        if (::fsync(fd) != 0)
            return failure(path, writeFailed(errno));
    }
    return FileResult::success();
}

} // namespace

FileResult saveFile(const QString &path, QByteArrayView bytes)
{
    if (path.isEmpty())
        return failure(path, QStringLiteral("ファイル名がありません。"));

    // The links are followed here, as the kernel would follow them, so that
    // a replacement lands on the file they lead to.
    QByteArray name = QFile::encodeName(path);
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
            return replaceAtomically(path, name, bytes, nullptr);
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
        return writeInPlace(path, name, bytes, info);
    if (!S_ISREG(info.st_mode))
        return failure(path, QStringLiteral("通常のファイルではありません。"));
    if (::access(name.constData(), W_OK) != 0)
        return failure(path, notWritable(errno, false));

    const bool replaceable = info.st_uid == ::geteuid() && info.st_nlink == 1 &&
                             ::access(folderOf(name).constData(), W_OK) == 0;
    if (replaceable)
        return replaceAtomically(path, name, bytes, &info);
    return writeInPlace(path, name, bytes, info);
}
