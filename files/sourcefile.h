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

// The encodings that a source file is read in, as the user may choose them
// (Automatic: found out from the bytes), and, for a file read automatically,
// the one it was found to be in. SystemCodePage is the system's own where it
// is none of the others.
enum class SourceEncoding {
    Automatic,
    Utf8,
    ShiftJis, // code page 932
    EucJp,
    Iso2022Jp,
    Utf16Le,
    Utf16Be,
    SystemCodePage,
};

// The bytes of a file read as text, its lines not yet re-ended, and the
// encoding it was read in; or, where they cannot be read automatically, the
// reason, in the user's words.
struct SourceText {
    QString text;
    SourceEncoding encoding = SourceEncoding::Automatic;
    QString refusal;
};

// The file's bytes as text, in the encoding given, or, for Automatic:
// - A byte-order mark (UTF-8, UTF-16 LE or BE) says what the rest is.
// - Bytes that hold NUL, which no text in a narrow encoding holds, are UTF-16
//   where its NUL bytes show it (the high bytes of ASCII, in every other
//   place) and what it reads as reads as text; others are refused.
// - On a system whose code page is not UTF-8, other bytes are in that code
//   page.
// - 7-bit text holding ISO-2022-JP's escapes is ISO-2022-JP.
// - Valid UTF-8 is UTF-8, once more than 255 of its bytes lie beyond ASCII.
// - Other bytes are read in each of UTF-8, code page 932, EUC-JP and (where
//   its escapes appear) ISO-2022-JP, and the reading that reads best as text
//   is taken (files/japanesereading.h): a reading's invalid sequences count
//   against it, one that the end of a line or of the file cuts off less, and
//   so do the escapes of ISO-2022-JP shown as they are and what text seldom
//   holds, while UTF-8's characters of three and four bytes count for it.
//   Where code page 932 and EUC-JP read about as well, ICU's charset
//   detector picks when it is sure; where readings cost the same, UTF-8 is
//   taken, then code page 932, EUC-JP and ISO-2022-JP in that order.
// A byte-order mark that says what the encoding given says is dropped.
// EUC-JP and ISO-2022-JP are read with the JIS tables, code page 932 with
// Windows' own. Invalid sequences with no character between them become one
// U+FFFD, and so does a byte of 80 to FF put in among ISO-2022-JP's kanji.
SourceText decodeSource(QByteArrayView bytes, SourceEncoding encoding = SourceEncoding::Automatic,
                        const char *codePage = systemCodePage());

// The text that decodeSource reads automatically, every line ended by CR LF;
// empty where the bytes are refused.
QString decodeSourceText(QByteArrayView bytes, const char *codePage = systemCodePage());

// How far a load has come, told from time to time: done of total steps.
// Answering false stops it; the load then fails with an empty message.
using LoadProgress = std::function<bool(qint64 done, qint64 total)>;

// Reads a whole regular file in the encoding given (Automatic: found out as
// decodeSource does); on success the result's text is the source text and
// encoding says what it was read in. A text beyond the limits of
// textlimits.h is refused, with a message that names the limit, and so is a
// file for which memory runs short or whose encoding cannot be found out.
// bytesRead tells whether the whole file was read, whatever its bytes came
// to: one refused for what they read as may read otherwise in another
// encoding.
struct SourceFileResult : FileResult {
    SourceEncoding encoding = SourceEncoding::Automatic;
    bool bytesRead = false;
};
SourceFileResult loadSourceFile(const QString &path, const char *codePage = systemCodePage(),
                                const LoadProgress &progress = {},
                                SourceEncoding encoding = SourceEncoding::Automatic);
