#pragma once

#include "files/codepage.h"
#include "files/fileresult.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

// Source text files as the source box takes them: decoded from the code
// page, with every line ended by CR LF.

// A larger file is refused before it is read: the box could not take it.
inline constexpr qint64 MaxSourceFileSize = 64 * 1024 * 1024;

// A line ends at CR, CR LF or LF; every line, the last one too, gets CR LF.
QString endLinesWithCrLf(QString text);

// The file's bytes as text. A UTF-8 byte-order mark is dropped and makes the
// rest UTF-8. Where the code page is UTF-8, bytes that are not UTF-8 but are
// whole code page 932 are read as code page 932; bytes valid in neither are
// read with replacement characters, and so is a character cut off at the end.
QString decodeSourceText(const QByteArray &bytes, const char *codePage = systemCodePage());

// Reads a whole regular file; on success the result's text is the source text.
FileResult loadSourceFile(const QString &path, const char *codePage = systemCodePage());
