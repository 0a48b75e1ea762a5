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
// Asked to, the file declares its code page to the browser in a line of its
// own after "<html>": <meta charset="UTF-8">, or "Shift_JIS" for code page
// 932, the name under which browsers read it.

// Nothing when ICU does not know the code page.
std::optional<QByteArray> encodeHtmlFile(const QString &text,
                                         const char *codePage = systemCodePage(),
                                         bool declareCharset = false);

// Saves the file as saveFile does (files/savefile.h): an existing file keeps
// its mode, owner, group and links, and a failure leaves it as it was.
FileResult saveHtmlFile(const QString &path, const QString &text,
                        const char *codePage = systemCodePage(), bool declareCharset = false);

// Result files of the forms that are no HTML (BBCode, MFM): the result text
// alone, exactly as it stands, in UTF-8 with no byte-order mark, as a post box
// takes it; saved as saveHtmlFile saves.
QByteArray encodeTextFile(const QString &text);
FileResult saveTextFile(const QString &path, const QString &text);
