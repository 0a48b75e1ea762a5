#pragma once

#include "files/savesteps.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

// The program's own files beside the one it saves: the new content of a
// replacement and the copy of the old content of a write in place, their
// names, and what killed saves left under them.
namespace saving {

// The hidden names beside the file of the program's own, for a file being
// written that is not yet what it will be ("new": the new content of a
// replacement, or a copy being made) and for the copy of the old content
// while the file is written in place ("backup"). First the same name every
// time, so that a save finds what a save killed before it left there; where
// that is taken by what is not to be removed, the same with a tag drawn at
// random after it. A long name is cut short at a character's start and told
// apart by a hash of the whole, with room for the tag.
enum class Kind { New, Backup };

// The first name of the kind beside the file at name, the one without a tag.
QByteArray companionStem(const QByteArray &name, Kind kind);

// What lies under one of the companion names of a file.
struct Companion {
    QByteArray name;
    Kind kind;
    struct stat info;
};

// What lies under the companion names of the file at name.
QList<Companion> companionsOf(const QByteArray &name);

// The copies of old content that interrupted saves left beside the file,
// the newest first: the user's, never removed nor written over by a save. An
// empty one holds nothing to keep. A companion is the program's, left by a
// save of the file, when it is a file of the user's or of the file's owner
// (root saving a user's file, or a filesystem that shows one owner for
// every file); never a folder, a link or a stranger's file.
QList<Companion> keptCopies(const QList<Companion> &companions, uid_t fileOwner);

// Removes what killed saves left that holds nothing of the user's: a new
// content that was never renamed, a copy that was never finished, an empty
// copy. What cannot be removed stays; the save takes another name.
void removeLeftovers(const QList<Companion> &companions, uid_t fileOwner);

// A new file beside the file, open for writing: without a name where the
// filesystem allows it (O_TMPFILE), so that nothing is left if the program
// is killed while it is written; otherwise under the first free "new" name.
struct Made {
    Fd fd;
    QByteArray name; // empty while it has none
    int error = 0;
};

Made makeBeside(const QByteArray &name, mode_t mode);

// Why makeBeside made nothing.
QString notMade(const Made &made, const QByteArray &name);

// Gives an unnamed file the first free name of the stem; 0 or the error.
int nameUnnamed(int fd, const QByteArray &stem, QByteArray *named);

// Renames a file to the first free name of the stem, never over another;
// 0 or the error. Where the filesystem cannot refuse to replace (FUSE, NFS
// v3), the name is looked at first: the lock on the file keeps other saves
// of it away meanwhile.
int renameToFree(const QByteArray &from, const QByteArray &stem, QByteArray *named);

} // namespace saving
