// Feeds the loader any bytes, as a file's content, on a system whose code page
// is UTF-8 and on one whose code page is 932, and checks what holds for every
// input:
// - it never crashes (the sanitizers watch every step);
// - every line break of the text is CR LF, and a text that is not empty ends
//   with one;
// - where the bytes hold no escapes of ISO-2022-JP (which are no characters),
//   the text is empty exactly when the bytes are, or are only a byte-order
//   mark, and the lines of the text are the lines of the bytes, split at
//   CR LF, CR and LF, in number and in which of them are empty (CR and LF are
//   never part of a character, nor of an invalid sequence, in any of the code
//   pages read);
// - after a byte-order mark, the rest is read in the encoding that the mark
//   names, as a decoder of this file's own reads it: one U+FFFD for each
//   maximal invalid part of UTF-8, for each lone surrogate and for an odd
//   byte at the end of UTF-16;
// - 7-bit text holding ISO-2022-JP's escapes is read as ISO-2022-JP, as Qt
//   reads it where it finds no fault;
// - other valid UTF-8 comes back byte for byte with its line breaks made
//   CR LF and a last CR LF added where it was missing;
// - UTF-8 that bytes appended to it would make valid, with a character
//   outside ASCII before the cut, is read as UTF-8 with one U+FFFD at the end;
// - on the UTF-8 system, other bytes that one of the Japanese encodings reads
//   whole are read as one of those that do (EUC-JP and ISO-2022-JP with the
//   JIS tables' six characters where Qt has IBM's look-alikes); bytes that
//   none reads whole come with replacement characters, no more of them than
//   code page 932 finds invalid sequences (unless the bytes hold a U+FFFD of
//   their own);
// - on the code page 932 system the bytes are read as code page 932, with no
//   more replacement characters than it finds invalid sequences;
// - a file of the bytes loads as the bytes decode;
// - loading its saved result file gives the text back between the tags (on
//   the code page 932 system, once the references to characters that the code
//   page lacks are read back).
// The same bytes, taken as UTF-16 code units with lone surrogates and all,
// are given to the saver as a result text: in either code page the body of
// the file is valid and reads back as the text once its references are read,
// and the file saved holds exactly those bytes.
// About one input in a thousand, chosen by its hash, is also checked repeated
// to just over 64 KiB: larger than libFuzzer grows its inputs in a run of a
// minute, so that a fault or an escape comes again all through a long text.
// Each such run takes a quarter of a second, so more of them would crowd out
// the short inputs. Chosen by the hash, a crash that one leaves behind comes
// back from its saved input; the corpus holds two that are chosen.
//
// Qt's own converters, which report errors but mark them otherwise, serve as
// the reference where the bytes are valid. The expected texts end their lines
// by a way of their own, so that the loader's line ending is checked, not
// copied.

#include "files/codepage.h"
#include "files/htmlfile.h"
#include "files/sourcefile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A U+FEFF is a character of the text: only the loader drops a leading mark.
constexpr QStringConverter::Flags DecodeFlags =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
const char *const Utf8 = "UTF-8";
constexpr QByteArrayView Utf8Bom("\xEF\xBB\xBF");
constexpr qsizetype RepeatedSize = 64 * 1024 + 3;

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

// Strict UTF-8, each maximal part of an ill-formed sequence one U+FFFD, as
// Unicode recommends and ICU does: no overlong forms, no surrogates, nothing
// above U+10FFFF, nothing cut off. valid tells whether there was none.
QString decodeUtf8(QByteArrayView bytes, bool *valid = nullptr)
{
    QString text;
    bool clean = true;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto b = uint8_t(bytes[i]);
        int length = 0;
        uint8_t low = 0x80;
        uint8_t high = 0xBF;
        char32_t code = 0;
        if (b < 0x80) {
            text += QChar(b);
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            code = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            code = b & 0x0F;
            if (b == 0xE0)
                low = 0xA0;
            if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            code = b & 0x07;
            if (b == 0xF0)
                low = 0x90;
            if (b == 0xF4)
                high = 0x8F;
        }
        int k = 1;
        while (length > 0 && k < length && i + k < bytes.size()) {
            const auto c = uint8_t(bytes[i + k]);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
                break;
            code = (code << 6) | (c & 0x3F);
            ++k;
        }
        if (length > 0 && k == length) {
            text += QChar::fromUcs4(code);
        } else {
            text += QChar::ReplacementCharacter;
            clean = false;
        }
        i += length > 0 ? k : 1;
    }
    if (valid)
        *valid = clean;
    return text;
}

// UTF-16 with a U+FFFD for each lone surrogate and for an odd last byte; a
// high surrogate and an odd byte at the end are one character cut off.
QString decodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    QList<char16_t> units;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = uint8_t(bytes[i]);
        const auto second = uint8_t(bytes[i + 1]);
        units << char16_t(bigEndian ? first << 8 | second : second << 8 | first);
    }
    const bool cutOff = bytes.size() % 2 != 0;
    QString text;
    for (qsizetype i = 0; i < units.size(); ++i) {
        const QChar unit(units[i]);
        if (unit.isHighSurrogate() && i + 1 < units.size() &&
            QChar(units[i + 1]).isLowSurrogate()) {
            text += unit;
            text += QChar(units[++i]);
        } else if (unit.isHighSurrogate() && i + 1 == units.size() && cutOff) {
            break; // marked below with the odd byte
        } else {
            text += unit.isSurrogate() ? QChar(QChar::ReplacementCharacter) : unit;
        }
    }
    if (cutOff)
        text += QChar::ReplacementCharacter;
    return text;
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

// Qt's reading of the bytes, if it finds no error.
std::optional<QString> decodeWhole(QByteArrayView bytes, const char *codePage)
{
    QStringDecoder decoder(codePage, DecodeFlags);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// At least as many as the invalid sequences that code page 932 finds: Qt's
// converter marks each with U+FFFD or U+001A (which a byte 7F reads as too)
// and drops one cut off at the end.
qsizetype codePage932InvalidAtMost(QByteArrayView bytes)
{
    QStringDecoder decoder(JapaneseCodePage, DecodeFlags);
    const QString text = decoder.decode(bytes);
    return text.count(QChar::ReplacementCharacter) + text.count(QChar(0x1A)) + 1;
}

bool holdsIso2022JpEscapes(QByteArrayView bytes)
{
    return bytes.contains("\x1B$B") || bytes.contains("\x1B$@");
}

bool sevenBit(QByteArrayView bytes)
{
    for (const char byte : bytes) {
        if (uint8_t(byte) >= 0x80)
            return false;
    }
    return true;
}

// Qt reads EUC-JP and ISO-2022-JP through ICU, with IBM's look-alikes for six
// characters of the JIS tables; the loader has the JIS tables' own.
QString withIbmLookalikes(QString text)
{
    static constexpr std::pair<char16_t, char16_t> Lookalikes[] = {
        {0x301C, 0xFF5E}, {0x2016, 0x2225}, {0x2212, 0xFF0D},
        {0x00A2, 0xFFE0}, {0x00A3, 0xFFE1}, {0x00AC, 0xFFE2}};
    for (const auto &[jis, ibm] : Lookalikes)
        text.replace(QChar(jis), QChar(ibm));
    return text;
}

// Whether a few more bytes would make the bytes valid UTF-8.
bool utf8CutOff(QByteArrayView bytes)
{
    for (const uint8_t continuation : {0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF}) {
        for (qsizetype more = 1; more <= 3; ++more) {
            bool valid = false;
            decodeUtf8(bytes.toByteArray() + QByteArray(more, char(continuation)), &valid);
            if (valid)
                return true;
        }
    }
    return false;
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
    if (endLinesWithCrLf(text) != text)
        fail("ending the lines of the text again changes it", codePage, bytes, text);

    const QByteArrayView content(bytes);
    QList<bool> lines;
    bool empty = content.isEmpty();
    if (content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF")) {
        const QString units = decodeUtf16(content.sliced(2), content.startsWith("\xFE\xFF"));
        lines = emptyLines(QStringView(units));
        empty = units.isEmpty();
    } else {
        const QByteArrayView rest = content.startsWith(Utf8Bom) ? content.sliced(3) : content;
        lines = emptyLines(rest);
        empty = rest.isEmpty();
    }
    // ISO-2022-JP's escapes are no characters: a line of them alone is empty,
    // and one between CR and LF leaves a CR LF.
    if (holdsIso2022JpEscapes(bytes))
        return;
    if (text.isEmpty() != empty)
        fail("the text is empty other than exactly when the bytes are", codePage, bytes, text);
    if (emptyLines(QStringView(text)) != lines)
        fail("the lines of the text are not the lines of the bytes", codePage, bytes, text);
}

void checkReplacements(const char *codePage, const QByteArray &bytes, const QString &text)
{
    const qsizetype marks = text.count(QChar::ReplacementCharacter);
    if (marks == 0)
        fail("bytes that none reads whole are read without a replacement", codePage, bytes, text);
    if (!bytes.contains("\xEF\xBF\xBD") && marks > codePage932InvalidAtMost(bytes))
        fail("more replacements than code page 932 finds invalid sequences", codePage, bytes, text);
}

void checkDecoding(const char *codePage, const QByteArray &bytes, const QString &text)
{
    const QByteArrayView content(bytes);
    if (content.startsWith(Utf8Bom)) {
        if (text != crLfEnded(decodeUtf8(content.sliced(3))))
            fail("the rest after a UTF-8 mark is not read as UTF-8", codePage, bytes, text);
        return;
    }
    if (content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF")) {
        if (text != crLfEnded(decodeUtf16(content.sliced(2), content.startsWith("\xFE\xFF"))))
            fail("the rest after a UTF-16 mark is not read as UTF-16", codePage, bytes, text);
        return;
    }

    if (!codePageIsUtf8(codePage)) {
        if (const std::optional<QString> whole = decodeWhole(bytes, codePage)) {
            if (text != crLfEnded(*whole))
                fail("the bytes are not read in the system's code page", codePage, bytes, text);
        } else {
            checkReplacements(codePage, bytes, text);
        }
        return;
    }

    const bool iso2022Jp = holdsIso2022JpEscapes(bytes);
    if (iso2022Jp && sevenBit(bytes)) {
        const std::optional<QString> jis = decodeWhole(bytes, "ISO-2022-JP");
        if (jis && withIbmLookalikes(text) != crLfEnded(*jis))
            fail("ISO-2022-JP is not read as ISO-2022-JP", codePage, bytes, text);
        return;
    }
    bool validUtf8 = false;
    const QString utf8 = decodeUtf8(bytes, &validUtf8);
    if (validUtf8) {
        if (text.toUtf8() != crLfEndedBytes(bytes))
            fail("valid UTF-8 does not come back", codePage, bytes, text);
        return;
    }
    if (utf8CutOff(bytes) && !sevenBit(utf8.chopped(1).toUtf8())) {
        if (text != crLfEnded(utf8) || !utf8.endsWith(QChar::ReplacementCharacter) ||
            utf8.count(QChar::ReplacementCharacter) != 1 + bytes.count("\xEF\xBF\xBD"))
            fail("UTF-8 cut off is not read as UTF-8 with one replacement", codePage, bytes,
                 text);
        return;
    }
    QList<QString> whole;
    for (const char *candidate : {JapaneseCodePage, "EUC-JP", iso2022Jp ? "ISO-2022-JP" : ""}) {
        if (*candidate) {
            if (const std::optional<QString> decoded = decodeWhole(bytes, candidate))
                whole << crLfEnded(*decoded);
        }
    }
    if (!whole.isEmpty()) {
        if (!whole.contains(withIbmLookalikes(text)))
            fail("bytes that an encoding reads whole are not read so", codePage, bytes, text);
        return;
    }
    checkReplacements(codePage, bytes, text);
}

// In memory where the system has a folder there: a save ends with fsync,
// which on a disk would take most of the fuzzer's time.
const QTemporaryDir &scratchFolder()
{
    static const QTemporaryDir dir(QFileInfo(u"/dev/shm"_s).isDir()
                                       ? u"/dev/shm/fuzz_loader-XXXXXX"_s
                                       : QDir::tempPath() + u"/fuzz_loader-XXXXXX"_s);
    return dir;
}

void checkFile(const char *codePage, const QByteArray &bytes, const QString &text)
{
    static const QTemporaryDir &dir = scratchFolder();
    static const QString path = dir.filePath(u"source.txt"_s);
    QFile file(path);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz_loader: cannot write %s\n", qPrintable(path));
        std::abort();
    }
    file.close();
    const FileResult result = loadSourceFile(path, codePage);
    // A text with more lines, or a longer line, than the box takes is refused.
    if (exceededLineLimit(text) != LineLimit::Within) {
        if (result.ok)
            fail("a text beyond the box's limits was loaded", codePage, bytes, result.text);
        return;
    }
    if (!result.ok || result.text != text)
        fail("the file does not load as its bytes decode", codePage, bytes,
             result.ok ? result.text : result.error);
}

void checkReloading(const char *codePage, const QByteArray &bytes, const QString &text)
{
    // 7-bit text with ISO-2022-JP's escapes may read as ISO-2022-JP once framed.
    if (holdsIso2022JpEscapes(text.toUtf8()))
        return;
    const QString framed = u"<html>\r\n"_s + text + u"\r\n</html>\r\n"_s;
    const QString saved = decodeSourceText(encodeHtmlFile(text, codePage).value(), codePage);
    if (codePageIsUtf8(codePage)) {
        if (saved != framed)
            fail("the saved result does not load as the text", codePage, bytes, text);
    } else if (!text.contains(u'&') && withReferencesRead(saved) != framed) {
        fail("the saved result, references read, does not load as the text", codePage, bytes, text);
    }
}

void checkSaving(const QByteArray &bytes)
{
    QString text(bytes.size() / 2, Qt::Uninitialized);
    std::memcpy(text.data(), bytes.constData(), text.size() * sizeof(QChar));
    for (const char *codePage : {Utf8, JapaneseCodePage}) {
        const std::optional<QByteArray> html = encodeHtmlFile(text, codePage);
        if (!html || !html->startsWith("<html>\r\n") || !html->endsWith("\r\n</html>\r\n"))
            fail("the result file is not framed by the tags", codePage, bytes, text);
        const QByteArrayView body = QByteArrayView(*html).sliced(8, html->size() - 19);
        bool valid = false;
        const std::optional<QString> read =
            codePageIsUtf8(codePage) ? decodeUtf8(body, &valid) : decodeWhole(body, codePage);
        if (codePageIsUtf8(codePage) ? !valid : !read)
            fail("the saved text is not valid in its code page", codePage, bytes, text);
        if (!text.contains(u'&') && withReferencesRead(*read) != text)
            fail("the saved text, references read, is not the text", codePage, bytes, text);
    }

    static const QTemporaryDir &dir = scratchFolder();
    static const QString path = dir.filePath(u"result.htm"_s);
    const FileResult saved = saveHtmlFile(path, text, Utf8);
    QFile file(path);
    if (!saved.ok || !file.open(QIODevice::ReadOnly) ||
        file.readAll() != encodeHtmlFile(text, Utf8))
        fail("the saved file does not hold the result's bytes", Utf8, bytes,
             saved.ok ? text : saved.error);
}

void check(const QByteArray &bytes)
{
    for (const char *codePage : {Utf8, JapaneseCodePage}) {
        const QString text = decodeSourceText(bytes, codePage);
        checkLineEnds(codePage, bytes, text);
        checkDecoding(codePage, bytes, text);
        checkFile(codePage, bytes, text);
        checkReloading(codePage, bytes, text);
    }
    checkSaving(bytes);
}

// A hash that libFuzzer cannot steer by comparisons, as it would a prefix.
quint32 fnv1a(QByteArrayView bytes)
{
    quint32 hash = 2166136261u;
    for (const char byte : bytes)
        hash = (hash ^ quint8(byte)) * 16777619u;
    return hash;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    check(bytes);
    if (!bytes.isEmpty() && fnv1a(bytes) % 1024 == 0)
        check(bytes.repeated(RepeatedSize / bytes.size() + 1).left(RepeatedSize));
    return 0;
}
