#pragma once

#include <QByteArray>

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
