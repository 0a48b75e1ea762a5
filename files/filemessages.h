#pragma once

#include "files/fileresult.h"
#include "files/savefile.h"

#include <QByteArray>
#include <QString>

// The messages of the two file commands: each names the file and the reason
// in the user's words.

enum class FileCommand { Load, Save };

FileResult commandFailure(FileCommand command, const QString &path, const QString &reason);

// The failure of a command that could not get the memory it needed.
FileResult outOfMemory(FileCommand command, const QString &path);

// Why a name could not be followed to its file, for the error number of a
// stat or an open: a folder on the way that cannot be searched, a loop of
// symbolic links, a folder that is missing. name tells a missing file from a
// missing folder.
QString pathFailure(int error, const QByteArray &name);

// The system's own words for an error, as Qt's file classes give them.
QString systemError(int error);

// The folder that holds the file of a name, "." for a bare file name.
QByteArray folderOf(const QByteArray &name);

// What a load asks first, of a file beside which interrupted saves left
// copies of its old content (newest first): whether to load the newest copy
// instead of the file, which may hold part of a new content.
QString leftCopyQuestion(const QString &path, const QList<LeftCopy> &copies);

// The failure of a load of such a file itself: what cut it short was the
// interrupted save, whatever the reader found in it.
FileResult interruptedSaveLoadFailure(const QString &path, const LeftCopy &copy);

// What a load of such a file says when the text it read is what a save cut
// short leaves (NUL bytes where the room for a new content was reserved).
QString interruptedSaveLoadNotice(const QString &path, const LeftCopy &copy);
