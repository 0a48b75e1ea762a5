// Feeds the loader any bytes, as a file's content, on a system whose code page
// is UTF-8 and on one whose code page is 932, and checks what holds for every
// input:
// - it never crashes (the sanitizers watch every step);
// - every line break of the text is CR LF, and a text that is not empty ends
//   with one; the text is empty exactly when the bytes are, or are only a
//   byte-order mark;
// - the lines of the text are the lines of the bytes, split at CR LF, CR and
//   LF, in number and in which of them are empty (CR and LF are never part of
//   a character in either code page);
// - valid UTF-8 (with the mark dropped first, if there is one) comes back
//   byte for byte with its line breaks made CR LF and a last CR LF added where
//   it was missing;
// - on the UTF-8 system, other bytes that code page 932 decodes whole are read
//   as code page 932, and bytes valid in neither are read as UTF-8 with
//   replacement characters; code page 932 never takes bytes that are not whole
//   code page 932 characters, one cut off at the end among them;
// - a file of the bytes loads as the bytes decode (the file is read in
//   pieces, UTF-8 decoded as it comes in);
// - loading the text again changes nothing, and loading its saved result file
//   gives the text back between the tags (on the code page 932 system, once
//   the references to characters that the code page lacks are read back).
//
// The expected texts end their lines by a way of their own, so that the
// loader's line ending is checked, not copied.

#include "files/codepage.h"
#include "files/htmlfile.h"
#include "files/sourcefile.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A U+FEFF is a character of the text: only the loader drops a leading mark.
constexpr QStringConverter::Flags DecodeFlags =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
const char *const Utf8 = QStringConverter::nameForEncoding(QStringConverter::Utf8);
constexpr QByteArrayView Bom("\xEF\xBB\xBF");

[[noreturn]] void fail(const char *property, const char *codePage, const QByteArray &bytes,
                       const QString &text)
{
    std::fprintf(stderr,
                 "fuzz_loader: %s\n  code page %s\n  bytes (%lld): %s\n  text (%lld code units, "
                 "as UTF-16LE): %s\n",
                 property, codePage, static_cast<long long>(bytes.size()),
                 bytes.left(300).toHex(' ').constData(), static_cast<long long>(text.size()),
                 QByteArray(reinterpret_cast<const char *>(text.utf16()),
                            std::min<qsizetype>(text.size(), 300) * 2)
                     .toHex(' ')
                     .constData());
    std::abort();
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF,
// nothing cut off.
bool isValidUtf8(QByteArrayView bytes)
{
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto b = uint8_t(bytes[i]);
        int length = 0;
        uint8_t low = 0x80;
        uint8_t high = 0xBF;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0)
                low = 0xA0;
            if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0)
                low = 0x90;
            if (b == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (i + length > bytes.size())
            return false;
        for (int k = 1; k < length; ++k) {
            const auto c = uint8_t(bytes[i + k]);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
                return false;
        }
        i += length;
    }
    return true;
}

// Whether the bytes are whole code page 932 characters by their form: a
// single byte, or a lead byte 81..9F or E0..FC followed by a trail byte
// 40..7E or 80..FC. (Not every such pair is a character.)
bool hasCodePage932Form(QByteArrayView bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = uint8_t(bytes[i]);
        if (b == 0x80 || b == 0xA0 || b >= 0xFD)
            return false;
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
            if (++i == bytes.size())
                return false;
            const auto t = uint8_t(bytes[i]);
            if (t < 0x40 || t == 0x7F || t > 0xFC)
                return false;
        }
    }
    return true;
}

// Whether the bytes end in the lead byte of a code page 932 character that
// the end cuts off. The system's converter drops such a byte, reporting only
// an error; the UTF-8 decoder marks it.
bool endsInCutOffCodePage932Character(QByteArrayView bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = uint8_t(bytes[i]);
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
            if (i + 1 == bytes.size())
                return true;
            ++i;
        }
    }
    return false;
}

// Every CR LF, lone CR and lone LF made one LF, then every LF CR LF, and a
// last CR LF where the last line has none.
QString crLfEnded(QString text)
{
    text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n').replace(u"\n"_s, u"\r\n"_s);
    if (!text.isEmpty() && !text.endsWith(u"\r\n"))
        text += u"\r\n";
    return text;
}

QByteArray crLfEndedBytes(QByteArrayView bytes)
{
    QByteArray text = bytes.toByteArray();
    text.replace("\r\n", "\n").replace('\r', '\n').replace("\n", "\r\n");
    if (!text.isEmpty() && !text.endsWith("\r\n"))
        text += "\r\n";
    return text;
}

// Whether each line, split at CR LF, CR or LF, is empty; a last line without
// a break counts only when it is not empty.
template <typename View> QList<bool> emptyLines(View text)
{
    QList<bool> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines << (i == start);
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << false;
    return lines;
}

std::optional<QString> decodeWhole(QByteArrayView bytes, const char *codePage)
{
    QStringDecoder decoder(codePage, DecodeFlags);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString decodeWithReplacements(QByteArrayView bytes, const char *codePage)
{
    QStringDecoder decoder(codePage, DecodeFlags);
    return decoder.decode(bytes);
}

// The text with the references "&#" digits ";" read back as characters.
QString withReferencesRead(const QString &text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype start = text.indexOf(u"&#", i);
        const qsizetype end = start < 0 ? -1 : text.indexOf(u';', start);
        if (end < 0) {
            out += QStringView(text).sliced(i);
            break;
        }
        out += QStringView(text).sliced(i, start - i);
        bool ok = false;
        const uint code = QStringView(text).sliced(start + 2, end - start - 2).toUInt(&ok);
        if (ok && code <= 0xFFFF) {
            out += QChar(char16_t(code));
        } else if (ok && code <= 0x10FFFF) {
            out += QChar::highSurrogate(code);
            out += QChar::lowSurrogate(code);
        } else {
            out += QStringView(text).sliced(start, end + 1 - start);
        }
        i = end + 1;
    }
    return out;
}

void checkLineEnds(const char *codePage, const QByteArray &bytes, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'))
            fail("a CR without LF", codePage, bytes, text);
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            fail("an LF without CR", codePage, bytes, text);
    }
    if (!text.isEmpty() && !text.endsWith(u"\r\n"))
        fail("the last line does not end with CR LF", codePage, bytes, text);

    QByteArrayView content(bytes);
    if (content.startsWith(Bom))
        content = content.sliced(3);
    else if (!codePageIsUtf8(codePage) && endsInCutOffCodePage932Character(content))
        content.chop(1);
    if (text.isEmpty() != content.isEmpty())
        fail("the text is empty other than exactly when the bytes are", codePage, bytes, text);
    if (emptyLines(QStringView(text)) != emptyLines(content))
        fail("the lines of the text are not the lines of the bytes", codePage, bytes, text);
    if (endLinesWithCrLf(text) != text)
        fail("ending the lines of the text again changes it", codePage, bytes, text);
}

void checkDecoding(const char *codePage, const QByteArray &bytes, const QString &text)
{
    if (bytes.startsWith(Bom)) {
        const QByteArrayView rest = QByteArrayView(bytes).sliced(3);
        if (isValidUtf8(rest)) {
            if (text.toUtf8() != crLfEndedBytes(rest))
                fail("valid UTF-8 after the mark does not come back", codePage, bytes, text);
        } else if (text != crLfEnded(decodeWithReplacements(rest, Utf8))) {
            fail("invalid UTF-8 after the mark is not read as UTF-8", codePage, bytes, text);
        }
        return;
    }

    const bool utf8System = codePageIsUtf8(codePage);
    if (utf8System && isValidUtf8(bytes)) {
        if (text.toUtf8() != crLfEndedBytes(bytes))
            fail("valid UTF-8 does not come back", codePage, bytes, text);
        return;
    }

    const std::optional<QString> japanese = decodeWhole(bytes, JapaneseCodePage);
    if (japanese && !hasCodePage932Form(bytes))
        fail("code page 932 takes bytes that are not its characters", codePage, bytes, text);
    if (utf8System) {
        if (japanese) {
            if (text != crLfEnded(*japanese))
                fail("whole code page 932 is not read as code page 932", codePage, bytes, text);
        } else {
            if (text != crLfEnded(decodeWithReplacements(bytes, Utf8)))
                fail("bytes valid in neither are not read as UTF-8", codePage, bytes, text);
            if (!text.contains(QChar::ReplacementCharacter))
                fail("bytes valid in neither are read without a replacement", codePage, bytes,
                     text);
        }
    } else if (text != crLfEnded(decodeWithReplacements(bytes, codePage))) {
        fail("the bytes are not read in the system's code page", codePage, bytes, text);
    }
}

void checkFile(const char *codePage, const QByteArray &bytes, const QString &text)
{
    static const QTemporaryDir dir;
    static const QString path = dir.filePath(u"source.txt"_s);
    QFile file(path);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz_loader: cannot write %s\n", qPrintable(path));
        std::abort();
    }
    file.close();
    const FileResult result = loadSourceFile(path, codePage);
    if (!result.ok || result.text != text)
        fail("the file does not load as its bytes decode", codePage, bytes,
             result.ok ? result.text : result.error);
}

void checkReloading(const char *codePage, const QByteArray &bytes, const QString &text)
{
    const QString framed = u"<html>\r\n"_s + text + u"\r\n</html>\r\n"_s;
    const QString saved = decodeSourceText(encodeHtmlFile(text, codePage), codePage);
    if (codePageIsUtf8(codePage)) {
        if (saved != framed)
            fail("the saved result does not load as the text", codePage, bytes, text);
        // Only a mark that stands first would be dropped.
        if (!text.startsWith(QChar::ByteOrderMark) &&
            decodeSourceText(text.toUtf8(), codePage) != text)
            fail("loading the text again changes it", codePage, bytes, text);
    } else if (!text.contains(u'&') && withReferencesRead(saved) != framed) {
        fail("the saved result, references read, does not load as the text", codePage, bytes, text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const char *codePage : {Utf8, JapaneseCodePage}) {
        const QString text = decodeSourceText(bytes, codePage);
        checkLineEnds(codePage, bytes, text);
        checkDecoding(codePage, bytes, text);
        checkFile(codePage, bytes, text);
        checkReloading(codePage, bytes, text);
    }
    return 0;
}
