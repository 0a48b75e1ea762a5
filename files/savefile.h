#pragma once

#include "files/fileresult.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

// Writes bytes as the whole content of the file at path, keeping what the
// file is: its mode (set-id bits too), owner, group, ACL, extended
// attributes, file capability and hard links. The save is reported only once
// the content is on disk: a failed write, fsync or close is a failed save,
// and a new file is renamed over the old one only after its fsync. A new
// file, and a file that a new one can replace with all of that carried over
// (the user owns it, it has one link, its folder is writable and not
// append-only), is replaced: a failure, or a kill, leaves the old file as it
// was. Any other file, and one that the rename cannot replace (a bind
// mount), is written in place, after its old content is copied beside it as
// .NAME.quorvane-backup and synced: where no copy can be made, nothing is
// written; a save killed part-way leaves the old content whole in the copy;
// the copy goes once the new content is on disk. The room for the new
// content is reserved first, so that a full disk fails before the old
// content is touched. The set-id bits and the file capability that the
// kernel takes from a written file are set again after the write, and read
// back; what the user may not set again is told in the result's notice.
//
// A save holds an advisory lock (flock) on the file while it runs; another
// save of the file meanwhile is refused, with a message. The new content of
// a replacement has no name where the filesystem allows it (O_TMPFILE), and
// .NAME.quorvane-new only for its last moment, or all along where it does
// not; a copy has its name only once it is whole. A copy of the old content
// that an interrupted save left beside the file is the user's: no save
// removes it or writes over it (its own copy takes another name, a tag after
// the usual one), and every save of the name tells where it is. What else a
// killed save left, the next save of the name removes; a name taken by what
// is not the program's to remove (another user's file or link, a folder, a
// file in an append-only folder) is left alone, and another name is used. A
// symbolic link is followed to its target, unless it is one the kernel's
// protected-symlinks rule would not follow: a link in a sticky,
// world-writable folder that belongs neither to the user nor to the
// folder's owner. A character device is written in place, without a copy;
// other special files are refused.
FileResult saveFile(const QString &path, QByteArrayView bytes);

// A copy of a file's old content that a save left beside it when it was
// interrupted (killed, or its write failed and the old content could not be
// put back): the file itself may hold part of the new content.
struct LeftCopy {
    QString path;
    qint64 size = 0;
    QDateTime made; // when the save made it
};

// The copies that interrupted saves left beside the file at path (or the
// file its symbolic links lead to), the newest first; none while a save of
// the file is still running. Looks at the folder's names only, no content.
QList<LeftCopy> copiesLeftBeside(const QString &path);
