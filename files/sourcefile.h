#pragma once

#include "files/codepage.h"
#include "files/fileresult.h"
#include "files/textlimits.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>

// Source text files as the source box takes them: decoded, with every line
// ended by CR LF.

// A line ends at CR, CR LF or LF; every line, the last one too, gets CR LF.
QString endLinesWithCrLf(QStringView text);

// The file's bytes as text. A byte-order mark (UTF-8, UTF-16 LE or BE) says
// what the rest is and is dropped. Without one, where the code page is UTF-8,
// 7-bit text holding ISO-2022-JP's escapes is ISO-2022-JP, other valid UTF-8
// is UTF-8, and so is UTF-8 cut off within its last character after a
// character outside ASCII (with one U+FFFD at the cut). Other bytes are read
// in whichever of code page 932, EUC-JP, UTF-8 and (where its escapes appear)
// ISO-2022-JP finds the fewest invalid sequences in them. Where more than one
// does, ICU's charset detector picks among them when it is sure; when it is
// not, code page 932 and EUC-JP are judged by what each reads the text as
// (files/japanesereading.h), and otherwise the first in that order is taken.
// EUC-JP and ISO-2022-JP are read with the JIS tables, code page 932 with
// Windows' own. On a system whose code page is another, unmarked bytes are in
// that code page. Every invalid sequence becomes one U+FFFD.
QString decodeSourceText(QByteArrayView bytes, const char *codePage = systemCodePage());

// How far a load has come, told from time to time: done of total steps.
// Answering false stops it; the load then fails with an empty message.
using LoadProgress = std::function<bool(qint64 done, qint64 total)>;

// Reads a whole regular file; on success the result's text is the source text.
// A text beyond the limits of textlimits.h is refused, with a message that
// names the limit, and so is a file for which memory runs short.
FileResult loadSourceFile(const QString &path, const char *codePage = systemCodePage(),
                          const LoadProgress &progress = {});
