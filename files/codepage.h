#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <limits>
#include <optional>

// Text files are in the system's narrow code page, as Qt's System converter
// has it: the locale's code page on Windows, UTF-8 on Linux. The file
// functions take the code page by the name that ICU knows it under, so that a
// test can play a system with another one.

// The name of the system's code page.
const char *systemCodePage();

// Whether the code page is UTF-8, judged by what it makes of a few characters.
bool codePageIsUtf8(const char *codePage);

// Code page 932, in which the texts of Japanese home pages were written:
// Shift_JIS with the NEC and IBM characters.
inline constexpr char JapaneseCodePage[] = "windows-31j";

// Text read from a code page. Each invalid sequence (a byte that starts no
// character, a character the code page lacks, one cut off at the end) is a
// U+FFFD, one for all that follow each other with no character between them
// (the parts of one damaged character); every other character is kept.
// invalidSequences counts the sequences, not the U+FFFD.
struct DecodedText {
    QString text;
    qsizetype invalidSequences = 0;
};

inline constexpr qsizetype AnyNumberOfInvalidSequences = std::numeric_limits<qsizetype>::max();

// EUC-JP and ISO-2022-JP are read with the JIS tables, as glibc's iconv reads
// them (U+301C, U+2016, U+2212, U+00A2, U+00A3, U+00AC where ICU's own table
// has full-width look-alikes). Nothing when ICU does not know the code page,
// or as soon as the bytes show more than maxInvalid invalid sequences: a
// reading that has already lost to another need not go on.
std::optional<DecodedText> decodeCodePage(QByteArrayView bytes, const char *codePage,
                                          qsizetype maxInvalid = AnyNumberOfInvalidSequences);

// The text in the code page, with every character that the code page cannot
// hold (a lone surrogate among them) written as an HTML numeric character
// reference such as &#12354;, never as a look-alike; outside UTF-8 so is every
// private-use character. Nothing when ICU does not know the code page.
std::optional<QByteArray> encodeWithReferences(QStringView text, const char *codePage);
