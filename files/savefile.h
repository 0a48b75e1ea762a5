#pragma once

#include "files/fileresult.h"

#include <QByteArrayView>
#include <QString>

// Writes bytes as the whole content of the file at path, keeping what the
// file is: its mode (set-id bits too), owner, group, ACL, extended
// attributes and hard links. The save is reported only once the content is
// on disk: a failed write, fsync or close is a failed save, and a new file
// is renamed over the old one only after its fsync. A new file, and a file
// that a new one can replace with all of that carried over (the user owns
// it, it has one link, its folder is writable), is replaced: a failure, or
// a kill, leaves the old file as it was. Any other file, and one that the
// rename cannot replace (a bind mount), is written in place, after its old
// content is copied beside it as .NAME.quorvane-backup and synced: where no
// copy can be made, nothing is written; a save killed part-way leaves the
// old content whole in the copy; the copy goes once the new content is on
// disk. The room for the new content is reserved first, so that a full
// disk fails before the old content is touched. The new content of a
// replacement has no name where the filesystem allows it (O_TMPFILE), and
// .NAME.quorvane-new only for its last moment, or all along where it does
// not; the next save of the name removes what a killed save left. A
// symbolic link is followed to its target, unless it is one the kernel's
// protected-symlinks rule would not follow: a link in a sticky,
// world-writable folder that belongs neither to the user nor to the
// folder's owner. A character device is written in place, without a copy;
// other special files are refused.
FileResult saveFile(const QString &path, QByteArrayView bytes);
