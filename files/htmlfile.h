#pragma once

#include "files/codepage.h"
#include "files/fileresult.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Result files: "<html>", the result text and "</html>", each followed by
// CR LF, in the code page, with no byte-order mark and no declaration. A
// character that the code page cannot hold is written as an HTML numeric
// character reference (&#12354;), so nothing is lost and a browser shows it.

// Nothing when ICU does not know the code page.
std::optional<QByteArray> encodeHtmlFile(const QString &text,
                                         const char *codePage = systemCodePage());

// Saves the file as saveFile does (files/savefile.h): an existing file keeps
// its mode, owner, group and links, and a failure leaves it as it was.
FileResult saveHtmlFile(const QString &path, const QString &text,
                        const char *codePage = systemCodePage());
