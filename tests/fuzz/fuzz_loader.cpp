// Feeds the loader any bytes, as a file's content, on a system whose code page
// is UTF-8 and on one whose code page is 932, and checks what holds for every
// input:
// - it never crashes (the sanitizers watch every step);
// - every line break of the text is CR LF, and a text that is not empty ends
//   with one;
// - where the bytes hold no escapes of ISO-2022-JP (which are no characters)
//   and are not refused, the text is empty exactly when the bytes are, or are
//   only a byte-order mark, and the lines of the text are the lines of the
//   bytes (or, for UTF-16, of its units), split at CR LF, CR and LF, in number
//   and in which of them are empty (CR and LF are never part of a character,
//   nor of an invalid sequence, in any of the code pages read);
// - after a byte-order mark, the rest is read in the encoding that the mark
//   names, as a decoder of this file's own reads it: one U+FFFD for each
//   maximal invalid part of UTF-8, for each lone surrogate and for an odd
//   byte at the end of UTF-16, one for all such parts that follow each other;
// - bytes without a mark that hold NUL are read as UTF-16 of the end that has
//   more of the NUL bytes, as that decoder reads it, or refused, with the
//   file's load refused by a message that names NUL;
// - 7-bit text holding ISO-2022-JP's escapes is read as ISO-2022-JP, as Qt
//   reads it where it finds no fault;
// - other 7-bit text, and valid UTF-8 with more than 255 bytes beyond ASCII,
//   come back byte for byte with their line breaks made CR LF and a last CR LF
//   added where it was missing;
// - on the UTF-8 system, other bytes are read as one of UTF-8, code page 932,
//   EUC-JP and (where its escapes appear) ISO-2022-JP reads them: as Qt reads
//   them where it finds no fault (EUC-JP and ISO-2022-JP with the JIS tables'
//   six characters where Qt has IBM's look-alikes), else with replacement
//   characters, as the loader's own decoder of that code page has them; a
//   text without a replacement character is one that Qt reads whole;
// - on the code page 932 system the bytes are read as code page 932, with no
//   more replacement characters than it finds invalid sequences;
// - a file of the bytes loads as the bytes decode;
// - for inputs up to 16 KiB, loading its saved result file gives the text
//   back between the tags (on
//   the code page 932 system, once the references to characters that the code
//   page lacks are read back; on the UTF-8 system where the file holds more
//   than 255 bytes beyond ASCII, as fewer may read better in another
//   encoding; and where the text holds no NUL).
// The same bytes, up to 16 KiB, taken as UTF-16 code units with lone
// surrogates and all, are given to the saver as a result text: in either code
// page the body of the file is valid and reads back as the text once its
// references are read, and the file saved holds exactly those bytes.
// The same bytes, up to 16 KiB, are read in each encoding that the user may
// choose: never refused, as Qt reads them where it finds no fault, else with
// replacement characters.
// At its end the fuzzer tells how far its inputs reached: the longest, and
// how many files loaded and were refused for each limit.
// About one input in a thousand, chosen by its hash, is also checked repeated
// to just over 64 KiB, so that a fault or an escape comes again all through a
// long text. The seeds that the build writes beside the committed corpus
// (tests/fuzz/CMakeLists.txt) stand at and just beyond the limits on lines,
// their length and a character's, and the maximal length lets inputs grow as
// long, so that texts refused for each limit are fuzzed as well as short ones.
// Chosen by the hash, a crash that one leaves behind comes back from its saved
// input; the corpus holds two that are chosen.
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

#include <algorithm>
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
    bool lastMarked = false; // the last character is a mark of this decoder's
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto b = uint8_t(bytes[i]);
        int length = 0;
        uint8_t low = 0x80;
        uint8_t high = 0xBF;
        char32_t code = 0;
        if (b < 0x80) {
            text += QChar(b);
            lastMarked = false;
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
            lastMarked = false;
        } else {
            if (!lastMarked)
                text += QChar::ReplacementCharacter;
            lastMarked = true;
            clean = false;
        }
        i += length > 0 ? k : 1;
    }
    if (valid)
        *valid = clean;
    return text;
}

// UTF-16 with a U+FFFD for each lone surrogate and for an odd last byte, one
// for those that follow each other; a high surrogate and an odd byte at the
// end are one character cut off.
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
    bool lastMarked = false;
    const auto mark = [&] {
        if (!lastMarked)
            text += QChar::ReplacementCharacter;
        lastMarked = true;
    };
    for (qsizetype i = 0; i < units.size(); ++i) {
        const QChar unit(units[i]);
        if (unit.isHighSurrogate() && i + 1 < units.size() &&
            QChar(units[i + 1]).isLowSurrogate()) {
            text += unit;
            text += QChar(units[++i]);
            lastMarked = false;
        } else if (unit.isHighSurrogate() && i + 1 == units.size() && cutOff) {
            break; // marked below with the odd byte
        } else if (unit.isSurrogate()) {
            mark();
        } else {
            text += unit;
            lastMarked = false;
        }
    }
    if (cutOff)
        mark();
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
// characters of the JIS tables; the loader has the JIS tables' own. IBM's
// EUC-JP also has ¢, £ and ¬ themselves, at 8E E0 to 8E E2, which both read
// alike: the texts are compared with the look-alikes made one.
QString withIbmLookalikes(QString text)
{
    static constexpr std::pair<char16_t, char16_t> Lookalikes[] = {
        {0x301C, 0xFF5E}, {0x2016, 0x2225}, {0x2212, 0xFF0D},
        {0x00A2, 0xFFE0}, {0x00A3, 0xFFE1}, {0x00AC, 0xFFE2}};
    for (const auto &[jis, ibm] : Lookalikes)
        text.replace(QChar(jis), QChar(ibm));
    return text;
}

// Whether the bytes, without a mark, are UTF-16 as the loader finds it: NUL
// bytes, more of them in one of the two places; then whether big-endian.
std::optional<bool> unmarkedUtf16(QByteArrayView bytes)
{
    qsizetype even = 0, odd = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\0')
            ++(i % 2 ? odd : even);
    }
    if (even + odd == 0 || bytes.startsWith(Utf8Bom) || bytes.startsWith("\xFF\xFE") ||
        bytes.startsWith("\xFE\xFF"))
        return std::nullopt;
    return even > odd;
}

qsizetype beyondAscii(QByteArrayView bytes)
{
    return std::count_if(bytes.begin(), bytes.end(), [](char c) { return uint8_t(c) >= 0x80; });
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
    if (const std::optional<bool> bigEndian = unmarkedUtf16(content)) {
        if (text.isEmpty())
            return; // refused
        const QString units = decodeUtf16(content, *bigEndian);
        lines = emptyLines(QStringView(units));
        empty = units.isEmpty();
    } else if (content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF")) {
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
    if (const std::optional<bool> bigEndian = unmarkedUtf16(content)) {
        if (!text.isEmpty() && text != crLfEnded(decodeUtf16(content, *bigEndian)))
            fail("bytes with NUL are neither refused nor read as UTF-16", codePage, bytes, text);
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
        if (jis && withIbmLookalikes(text) != withIbmLookalikes(crLfEnded(*jis)))
            fail("ISO-2022-JP is not read as ISO-2022-JP", codePage, bytes, text);
        return;
    }
    bool validUtf8 = false;
    decodeUtf8(bytes, &validUtf8);
    if (sevenBit(bytes) || (validUtf8 && beyondAscii(bytes) > 255)) {
        if (text.toUtf8() != crLfEndedBytes(bytes))
            fail("valid UTF-8 does not come back", codePage, bytes, text);
        return;
    }
    // One of the readings: Qt's where it finds no fault, else the loader's
    // own, with its marks.
    for (const char *candidate : {Utf8, JapaneseCodePage, "EUC-JP", iso2022Jp ? "ISO-2022-JP" : ""}) {
        if (!*candidate)
            continue;
        if (const std::optional<QString> whole = decodeWhole(bytes, candidate)) {
            if (withIbmLookalikes(text) == withIbmLookalikes(crLfEnded(*whole)))
                return;
        } else if (text.contains(QChar::ReplacementCharacter) &&
                   text == crLfEnded(decodeCodePage(bytes, candidate)->text)) {
            return;
        }
    }
    fail("the text is none of the readings of the bytes", codePage, bytes, text);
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

// What the inputs reached, told when the fuzzer ends: how long they grew,
// and how many files of them loaded and were refused for each reason.
struct Reach {
    qsizetype longest = 0;
    qint64 inputs = 0, longInputs = 0, loaded = 0, slow = 0, refusedNul = 0;
    qint64 beyond[4] = {}; // by LineLimit
    Reach()
    {
        std::atexit([] {
            const Reach &r = reach();
            std::fprintf(stderr,
                         "fuzz_loader: %lld inputs, the longest %lld bytes, %lld of 64 KiB or more; "
                         "files loaded %lld (%lld with a line slow to type in), refused for too "
                         "many lines %lld, a long line %lld, a long character %lld, NUL %lld\n",
                         qlonglong(r.inputs), qlonglong(r.longest), qlonglong(r.longInputs),
                         qlonglong(r.loaded), qlonglong(r.slow),
                         qlonglong(r.beyond[int(LineLimit::TooManyLines)]),
                         qlonglong(r.beyond[int(LineLimit::LineTooLong)]),
                         qlonglong(r.beyond[int(LineLimit::ClusterTooLong)]),
                         qlonglong(r.refusedNul));
        });
    }
    static Reach &reach()
    {
        static Reach tally;
        return tally;
    }
};

void checkFile(const char *codePage, const QByteArray &bytes, const QString &text)
{
    Reach &reach = Reach::reach();
    static const QTemporaryDir &dir = scratchFolder();
    static const QString path = dir.filePath(u"source.txt"_s);
    QFile file(path);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz_loader: cannot write %s\n", qPrintable(path));
        std::abort();
    }
    file.close();
    const FileResult result = loadSourceFile(path, codePage);
    if (text.isEmpty() && unmarkedUtf16(bytes)) {
        if (result.ok || !result.error.contains(u"NUL"_s))
            fail("bytes with NUL that are no UTF-16 are not refused", codePage, bytes,
                 result.ok ? result.text : result.error);
        ++reach.refusedNul;
        return;
    }
    // A text with more lines, or a longer line, than the box takes is refused.
    if (const LineLimit limit = exceededLineLimit(text); limit != LineLimit::Within) {
        if (result.ok)
            fail("a text beyond the box's limits was loaded", codePage, bytes, result.text);
        ++reach.beyond[int(limit)];
        return;
    }
    ++reach.loaded;
    reach.slow += !result.notice.isEmpty();
    if (!result.ok || result.text != text)
        fail("the file does not load as its bytes decode", codePage, bytes,
             result.ok ? result.text : result.error);
}

void checkReloading(const char *codePage, const QByteArray &bytes, const QString &text)
{
    // 7-bit text with ISO-2022-JP's escapes may read as ISO-2022-JP once
    // framed; a NUL, from UTF-16 with a mark, makes the file one that the
    // loader reads as UTF-16 or refuses.
    if (holdsIso2022JpEscapes(text.toUtf8()) || text.contains(QChar(0)))
        return;
    const QString framed = u"<html>\r\n"_s + text + u"\r\n</html>\r\n"_s;
    const QByteArray html = encodeHtmlFile(text, codePage).value();
    const QString saved = decodeSourceText(html, codePage);
    if (codePageIsUtf8(codePage)) {
        // A few characters beyond ASCII, as a short text of the user's, may
        // read better in another encoding; more are UTF-8 for sure.
        if (saved != framed && beyondAscii(html) > 255)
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

// Read in each encoding that the user may choose, the bytes are never
// refused, and read as Qt reads them where it finds no fault (with the JIS
// tables' characters for EUC-JP and ISO-2022-JP), else with replacement
// characters; a mark of the encoding chosen is no character of the text.
void checkChosen(const QByteArray &bytes)
{
    const std::pair<SourceEncoding, const char *> chosen[] = {
        {SourceEncoding::Utf8, Utf8},           {SourceEncoding::ShiftJis, JapaneseCodePage},
        {SourceEncoding::EucJp, "EUC-JP"},      {SourceEncoding::Iso2022Jp, "ISO-2022-JP"},
        {SourceEncoding::Utf16Le, "UTF-16LE"}, {SourceEncoding::Utf16Be, "UTF-16BE"}};
    for (const auto &[encoding, codePage] : chosen) {
        const SourceText decoded = decodeSource(bytes, encoding, Utf8);
        if (!decoded.refusal.isEmpty() || decoded.encoding != encoding)
            fail("bytes read in an encoding chosen are refused or told as another", codePage,
                 bytes, decoded.refusal);
        QByteArrayView content(bytes);
        const QByteArrayView mark = encoding == SourceEncoding::Utf8      ? Utf8Bom
                                    : encoding == SourceEncoding::Utf16Le ? "\xFF\xFE"
                                    : encoding == SourceEncoding::Utf16Be ? "\xFE\xFF"
                                                                          : "";
        if (!mark.isEmpty() && content.startsWith(mark))
            content = content.sliced(mark.size());
        if (encoding == SourceEncoding::Utf8) {
            if (decoded.text != decodeUtf8(content))
                fail("bytes read as UTF-8 chosen are not read as UTF-8", codePage, bytes,
                     decoded.text);
        } else if (encoding == SourceEncoding::Utf16Le || encoding == SourceEncoding::Utf16Be) {
            if (decoded.text != decodeUtf16(content, encoding == SourceEncoding::Utf16Be))
                fail("bytes read as UTF-16 chosen are not read as UTF-16", codePage, bytes,
                     decoded.text);
        } else if (const std::optional<QString> whole = decodeWhole(content, codePage)) {
            if (withIbmLookalikes(decoded.text) != withIbmLookalikes(*whole))
                fail("bytes read in an encoding chosen are not read as Qt reads them", codePage,
                     bytes, decoded.text);
        } else if (!decoded.text.contains(QChar::ReplacementCharacter) && !sevenBit(content)) {
            fail("bytes that an encoding chosen cannot read whole show no replacement", codePage,
                 bytes, decoded.text);
        }
    }
}

// Long inputs are here for the loader's limits; the saver, which takes the
// bytes as a result text, the saved result loaded again and the encodings
// chosen are fuzzed by the short ones, which run far more
// often for the time it would take on a long one.
constexpr qsizetype LongestSaved = 16 * 1024;

void check(const QByteArray &bytes)
{
    Reach &reach = Reach::reach();
    ++reach.inputs;
    reach.longest = std::max(reach.longest, bytes.size());
    reach.longInputs += bytes.size() >= 64 * 1024;
    for (const char *codePage : {Utf8, JapaneseCodePage}) {
        const QString text = decodeSourceText(bytes, codePage);
        checkLineEnds(codePage, bytes, text);
        checkDecoding(codePage, bytes, text);
        checkFile(codePage, bytes, text);
        if (bytes.size() <= LongestSaved)
            checkReloading(codePage, bytes, text);
    }
    if (bytes.size() <= LongestSaved) {
        checkSaving(bytes);
        checkChosen(bytes);
    }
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
