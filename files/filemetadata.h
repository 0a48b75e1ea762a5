#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>
#include <sys/stat.h>

// What a file is beside its content: owner, group, mode (with the set-id and
// sticky bits), access ACL, extended attributes and the inode flags of
// chattr. A new file that is to take an old one's place by a rename gets all
// of it, or the rename would change the file.

// Gives the new file, open as fd, what the old file at name (no symbolic
// link) has, and reads it back: true only when the new file now has exactly
// the same. Where it cannot (a group the user is not in, an attribute that
// only the system may set, a set-group-id bit the kernel clears), the caller
// keeps the old file and writes it in place.
bool carryOverMetadata(const QByteArray &name, const struct stat &old, int fd);

// What the kernel takes from a file that is written or truncated: the
// set-user-id and set-group-id bits (from a writer without CAP_FSETID) and
// the file capability, security.capability (from any writer). Read before the
// write, set again after it.
struct ClearedByWrite {
    mode_t mode = 0; // the whole mode, of which the set-id bits count here
    std::optional<QByteArray> capability;
};

// What the file open as fd, whose status is info, has of them now.
ClearedByWrite clearedByWrite(int fd, const struct stat &info);

// Sets again on the file open as fd what a write took of before, where the
// user may, and reads the file back: the names of what it does not have
// again, in the user's words; empty when it has all of it.
QStringList restoreClearedByWrite(int fd, const ClearedByWrite &before);
