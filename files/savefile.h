#pragma once

#include "files/fileresult.h"

#include <QByteArrayView>
#include <QString>

// Writes bytes as the whole content of the file at path, keeping what the
// file is: its mode, owner, group and hard links. A new file, and a file that
// replacing would change in nothing (the user owns it, it has one link, its
// folder is writable), is replaced through QSaveFile, so a failure leaves the
// old one as it was. Any other file is written in place once the room for
// the new content is reserved, so a full disk fails before the old content
// is touched. A symbolic link is followed to its target, unless it is one the
// kernel's protected-symlinks rule would not follow: a link in a sticky,
// world-writable folder that belongs neither to the user nor to the folder's
// owner. A character device is written in place; other special files are
// refused.
FileResult saveFile(const QString &path, QByteArrayView bytes);
