#pragma once

#include "files/fileresult.h"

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
