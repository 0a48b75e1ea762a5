#include "files/filemetadata.h"

#include <QList>

#include <acl/libacl.h>
#include <sys/acl.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <optional>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr char AccessAcl[] = "system.posix_acl_access";
constexpr char Capability[] = "security.capability";

struct AclFree {
    void operator()(acl_t acl) const { acl_free(acl); }
};
using Acl = std::unique_ptr<std::remove_pointer_t<acl_t>, AclFree>;

// The names and values of a file's extended attributes, by name or by fd;
// nothing where they cannot be read.
using Attributes = QList<std::pair<QByteArray, QByteArray>>;

template <typename List, typename Get>
std::optional<Attributes> readAttributes(List list, Get get)
{
    QByteArray names;
    for (;;) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? std::optional(Attributes{}) : std::nullopt;
        names.resize(size);
        const ssize_t got = list(names.data(), names.size());
        if (got >= 0) {
            names.truncate(got);
            break;
        }
        if (errno != ERANGE) // else it grew since it was measured
            return std::nullopt;
    }
    Attributes attributes;
    for (const QByteArray &name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value;
        for (;;) {
            const ssize_t size = get(name.constData(), nullptr, 0);
            if (size < 0)
                return std::nullopt;
            value.resize(size);
            const ssize_t got = get(name.constData(), value.data(), value.size());
            if (got >= 0) {
                value.truncate(got);
                break;
            }
            if (errno != ERANGE)
                return std::nullopt;
        }
        attributes.append({name, value});
    }
    std::sort(attributes.begin(), attributes.end());
    return attributes;
}

std::optional<Attributes> attributesOf(const QByteArray &name)
{
    const char *path = name.constData();
    return readAttributes(
        [path](char *list, size_t size) { return ::llistxattr(path, list, size); },
        [path](const char *key, void *value, size_t size) {
            return ::lgetxattr(path, key, value, size);
        });
}

std::optional<Attributes> attributesOf(int fd)
{
    return readAttributes([fd](char *list, size_t size) { return ::flistxattr(fd, list, size); },
                          [fd](const char *key, void *value, size_t size) {
                              return ::fgetxattr(fd, key, value, size);
                          });
}

// The access ACL: copied where the old file has more than its mode shows,
// and one that the new file takes from its folder's default ACL removed
// where the old file has none.
bool carryOverAcl(const QByteArray &name, int fd)
{
    const int extended = acl_extended_file(name.constData());
    if (extended < 0)
        return errno == ENOTSUP;
    if (extended == 0)
        return ::fremovexattr(fd, AccessAcl) == 0 || errno == ENODATA || errno == ENOTSUP;
    const Acl acl(acl_get_file(name.constData(), ACL_TYPE_ACCESS));
    return acl && acl_set_fd(fd, acl.get()) == 0;
}

// Extended attributes other than the ACL, which carryOverAcl gives: each of
// the old file's set on the new one, and those that the new one has of its
// own and the old one lacks removed.
bool carryOverAttributes(const Attributes &old, int fd)
{
    const std::optional<Attributes> present = attributesOf(fd);
    if (!present)
        return false;
    for (const auto &attribute : *present) {
        const QByteArray &key = attribute.first;
        const bool kept = std::any_of(old.begin(), old.end(),
                                      [&key](const auto &oldOne) { return oldOne.first == key; });
        if (!kept && key != AccessAcl && ::fremovexattr(fd, key.constData()) != 0)
            return false;
    }
    for (const auto &[key, value] : old) {
        if (key == AccessAcl)
            continue;
        if (::fsetxattr(fd, key.constData(), value.constData(), value.size(), 0) != 0)
            return false;
    }
    return true;
}

// The flags of chattr, where the filesystem has them.
std::optional<int> inodeFlags(int fd)
{
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        return std::nullopt;
    return flags;
}

// The old file's flags are read through a handle of its own. A file that
// the user may not read has none that matter here: immutable and
// append-only files, which a rename would not keep so, cannot be written at
// all.
bool carryOverFlags(const QByteArray &name, int fd)
{
    const int oldFd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (oldFd < 0)
        return errno == EACCES;
    const std::optional<int> oldFlags = inodeFlags(oldFd);
    ::close(oldFd);
    if (oldFlags == inodeFlags(fd))
        return true;
    if (!oldFlags)
        return false;
    int wanted = *oldFlags;
    return ::ioctl(fd, FS_IOC_SETFLAGS, &wanted) == 0 && inodeFlags(fd) == oldFlags;
}

} // namespace

bool carryOverMetadata(const QByteArray &name, const struct stat &old, int fd)
{
    const std::optional<Attributes> attributes = attributesOf(name);
    if (!attributes)
        return false;
    // The owner and group first, since a change of them clears the set-id
    // bits and a file capability; the ACL before the mode, whose group bits
    // are the ACL's mask and so stay as they are.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 || !carryOverAcl(name, fd) ||
        ::fchmod(fd, old.st_mode & 07777) != 0 || !carryOverAttributes(*attributes, fd) ||
        !carryOverFlags(name, fd))
        return false;

    // Read back: the kernel clears a set-group-id bit silently where the
    // user is not in the group.
    struct stat now;
    if (::fstat(fd, &now) != 0 || now.st_uid != old.st_uid || now.st_gid != old.st_gid ||
        (now.st_mode & 07777) != (old.st_mode & 07777))
        return false;
    const std::optional<Attributes> nowAttributes = attributesOf(fd);
    return nowAttributes && *nowAttributes == *attributes;
}

ClearedByWrite clearedByWrite(int fd, const struct stat &info)
{
    ClearedByWrite marks;
    marks.mode = info.st_mode & 07777;
    QByteArray value(64, Qt::Uninitialized);
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, Capability, value.data(), value.size());
        if (size >= 0) {
            value.truncate(size);
            marks.capability = value;
            break;
        }
        if (errno != ERANGE)
            break; // none, or none that can be read
        value.resize(2 * value.size());
    }
    return marks;
}

QStringList restoreClearedByWrite(int fd, const ClearedByWrite &before)
{
    struct stat now;
    if (::fstat(fd, &now) == 0 && (now.st_mode & 07777) != before.mode)
        ::fchmod(fd, before.mode); // the owner may; another user may not
    if (before.capability) {
        const ClearedByWrite present = clearedByWrite(fd, now);
        if (present.capability != before.capability)
            ::fsetxattr(fd, Capability, before.capability->constData(), before.capability->size(),
                        0);
    }

    // Read back: the kernel clears a set-group-id bit silently where the user
    // is not in the file's group.
    QStringList lost;
    if (::fstat(fd, &now) != 0)
        return {QStringLiteral("ファイルの属性")};
    const mode_t missing = before.mode & ~now.st_mode;
    if (missing & S_ISUID)
        lost << QStringLiteral("set-user-id ビット");
    if (missing & S_ISGID)
        lost << QStringLiteral("set-group-id ビット");
    if (before.capability && clearedByWrite(fd, now).capability != before.capability)
        lost << QStringLiteral("ファイルケーパビリティ（security.capability）");
    return lost;
}
