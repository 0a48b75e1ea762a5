#pragma once

#include "files/codepage.h"
#include "files/fileresult.h"

#include <QByteArray>
#include <QString>

// Result files: "<html>", the result text and "</html>", each followed by
// CR LF, in the code page, with no byte-order mark and no declaration. A
// character that the code page cannot hold is written as an HTML numeric
// character reference (&#12354;), so nothing is lost and a browser shows it.

QByteArray encodeHtmlFile(const QString &text, const char *codePage = systemCodePage());

// Replaces the file only once the new content is written whole, so a
// failure leaves an existing file as it was. A device (/dev/null) cannot be
// replaced and is written in place.
FileResult saveHtmlFile(const QString &path, const QString &text,
                        const char *codePage = systemCodePage());
