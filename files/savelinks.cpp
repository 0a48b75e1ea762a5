/*
 * Walks a path one symbolic link at a time to the file or free name at its end, changing nothing
 * on disk. Each turn looks at the name itself, holds a link against the kernel's limits, and puts
 * the link's target in the name's place for the next turn. The caller gets the last name with what
 * is there, or a message that says why the walk stopped.
 */
#include "files/savelinks.h"

#include "files/filemessages.h"
#include "files/filename.h"

#include <cerrno>
#include <unistd.h>

namespace saving {

namespace {

// As many links as the kernel follows before it gives up.
constexpr int MaxSymlinks = 40;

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
        // readlink cuts a long target without an error, so only a result shorter than the buffer
        // is surely whole: a 10-byte target fills a 10-byte buffer and is read again into 20.
        if (length < target.size()) {
            target.truncate(length);
            break;
        }
        target.resize(2 * target.size()); // it grew since it was measured
    }
    if (target.startsWith('/'))
        return target;
    // A relative target counts from the link's folder, not from the program's working folder.
    return folderOf(link) + '/' + target;
}

} // namespace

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
            // ENOENT may mean a missing folder as well as a free name; only the second lets a new
            // file be made.
            struct stat folder;
            if (::stat(folderOf(resolved.name).constData(), &folder) != 0)
                resolved.failure = pathFailure(errno, resolved.name);
            resolved.info = {};
            return resolved;
        }
        if (!S_ISLNK(resolved.info.st_mode))
            return resolved;
        // Forty links have been followed by now, so this one would be the forty-first.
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

} // namespace saving
