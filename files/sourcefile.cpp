#include "files/sourcefile.h"

#include "files/filemessages.h"
#include "files/filename.h"
#include "files/japanesereading.h"

#include <QFile>
#include <QList>

#include <unicode/ucnv.h>

#include <unicode/ucsdet.h>

#include <algorithm>
#include <limits>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>

namespace {

// A code page as ICU's converters name it, and as its charset detector does.
struct Encoding {
    SourceEncoding encoding;
    const char *codePage;
    const char *detectorName;
};

constexpr Encoding Utf8{SourceEncoding::Utf8, "UTF-8", "UTF-8"};
constexpr Encoding CodePage932{SourceEncoding::ShiftJis, JapaneseCodePage, "Shift_JIS"};
constexpr Encoding EucJp{SourceEncoding::EucJp, "EUC-JP", "EUC-JP"};
constexpr Encoding Iso2022Jp{SourceEncoding::Iso2022Jp, "ISO-2022-JP", "ISO-2022-JP"};
constexpr Encoding Utf16Le{SourceEncoding::Utf16Le, "UTF-16LE", "UTF-16LE"};
constexpr Encoding Utf16Be{SourceEncoding::Utf16Be, "UTF-16BE", "UTF-16BE"};
constexpr Encoding Chosen[] = {Utf8, CodePage932, EucJp, Iso2022Jp, Utf16Le, Utf16Be};

// Measured on Japanese texts: the detector is sure of a sentence (100, 80
// for UTF-8 cut off in a character) and gives 10 to a word in any of them.
constexpr int GoodConfidence = 50;
// The detector reads all it is given, some 25 ms a megabyte, and a megabyte
// of text settles it.
constexpr qsizetype DetectorSample = 1024 * 1024;
// Code page 932 and EUC-JP read about as well within an invalid sequence's
// cost of each other.
constexpr qint64 CloseCost = 100;
// An escape of ISO-2022-JP shown as it is costs as much as an invalid
// sequence, in every reading but ISO-2022-JP's.
constexpr qint64 EscapeCost = 100;
// Beyond this many bytes outside ASCII, valid UTF-8 is not read otherwise:
// no other encoding's text runs so long in UTF-8's pattern.
constexpr qsizetype SurelyUtf8 = 256;

SourceText decodedAs(QByteArrayView bytes, const Encoding &encoding)
{
    return {decodeCodePage(bytes, encoding.codePage).value().text, encoding.encoding, {}};
}

// Whether ICU's detector names the encoding with good confidence, before
// the other one.
const Encoding *detectedEncoding(QByteArrayView bytes, const Encoding &one, const Encoding &other)
{
    UErrorCode error = U_ZERO_ERROR;
    const std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&error),
                                                                              ucsdet_close);
    ucsdet_setText(detector.get(), bytes.data(), int32_t(std::min(bytes.size(), DetectorSample)),
                   &error);
    int32_t count = 0;
    const UCharsetMatch **matches = ucsdet_detectAll(detector.get(), &count, &error);
    for (int32_t i = 0; U_SUCCESS(error) && i < count; ++i) { // the most confident first
        if (ucsdet_getConfidence(matches[i], &error) < GoodConfidence)
            break;
        const char *name = ucsdet_getName(matches[i], &error);
        for (const Encoding *candidate : {&one, &other}) {
            if (U_SUCCESS(error) && qstrcmp(name, candidate->detectorName) == 0)
                return candidate;
        }
    }
    return nullptr;
}

// The escapes of ISO-2022-JP in the bytes, where one goes to a Japanese
// character set: without one, no text is ISO-2022-JP.
qsizetype iso2022JpEscapes(QByteArrayView bytes)
{
    // Most files hold no escape at all, which one quick search tells.
    if (!bytes.contains('\x1B') || (!bytes.contains("\x1B$B") && !bytes.contains("\x1B$@")))
        return 0;
    qsizetype count = 0;
    for (const char *escape : {"\x1B$B", "\x1B$@", "\x1B(B", "\x1B(J"}) {
        for (qsizetype i = bytes.indexOf(escape); i >= 0; i = bytes.indexOf(escape, i + 3))
            ++count;
    }
    return count;
}

// UTF-8's characters of three and four bytes, kana and kanji among them,
// seldom come about by chance in the bytes of another encoding: each one in
// a reading of UTF-8 takes half a cut-off character's cost off it, so that
// UTF-8 cut off after a character of its own is UTF-8, not a rare kanji of
// code page 932. The first 4,096 count.
constexpr qint64 Utf8CharacterEvidence = 20;
constexpr qsizetype Utf8CharactersCounted = 4096;

qint64 utf8Evidence(QStringView text)
{
    qint64 evidence = 0;
    for (qsizetype i = 0, counted = 0; i < text.size() && counted < Utf8CharactersCounted; ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 0x800 && u != QChar::ReplacementCharacter && !QChar::isLowSurrogate(u)) {
            evidence += Utf8CharacterEvidence;
            ++counted;
        }
    }
    return evidence;
}

// Bytes that carry no mark and are not surely UTF-8: each encoding reads
// them, and the reading that reads best as text is taken. A tie is common:
// EUC-JP also reads as code page 932 (as half-width katakana) and often as
// UTF-8, short code page 932 half-width katakana as EUC-JP and UTF-8.
SourceText decodeCompeting(QByteArrayView bytes)
{
    const qsizetype escapes = iso2022JpEscapes(bytes);
    // Read in this order, so that a large file of code page 932, the
    // design's, is read whole once and the others stop at their first
    // faults; where they cost the same, UTF-8 comes first, then this order.
    QList<Encoding> candidates{CodePage932, EucJp, Utf8};
    if (escapes > 0)
        candidates.append(Iso2022Jp);
    const auto preference = [](const Encoding *encoding) {
        return encoding->encoding == SourceEncoding::Utf8 ? 0 : 1;
    };
    struct Reading {
        const Encoding *encoding;
        QString text;
        qint64 cost;
    };
    QList<Reading> readings;
    qint64 best = std::numeric_limits<qint64>::max();
    for (const Encoding &candidate : candidates) {
        const qint64 shown =
            candidate.encoding == SourceEncoding::Iso2022Jp ? 0 : escapes * EscapeCost;
        // An invalid sequence costs at least a cut-off one's part: a reading
        // with more of them than the best reading's cost allows, less what
        // UTF-8's characters could take off, has lost.
        const qint64 evidence = candidate.encoding == SourceEncoding::Utf8
                                    ? Utf8CharacterEvidence * std::min(bytes.size() / 3, Utf8CharactersCounted)
                                    : 0;
        const qsizetype most = best == std::numeric_limits<qint64>::max()
                                   ? AnyNumberOfInvalidSequences
                                   : std::max<qint64>(0, best - shown + evidence) / CutOffCost;
        std::optional<DecodedText> decoded = decodeCodePage(bytes, candidate.codePage, most);
        if (!decoded)
            continue;
        const qint64 cost = readingCost(decoded->text, decoded->invalidSequences) + shown -
                            (candidate.encoding == SourceEncoding::Utf8 ? utf8Evidence(decoded->text)
                                                                        : 0);
        best = std::min(best, cost);
        readings.append({&candidate, std::move(decoded->text), cost});
    }
    if (readings.isEmpty())
        return decodedAs(bytes, Utf8);
    std::stable_sort(readings.begin(), readings.end(), [&](const Reading &a, const Reading &b) {
        return a.cost != b.cost ? a.cost < b.cost : preference(a.encoding) < preference(b.encoding);
    });
    // The detector knows the two Japanese encodings of many characters apart.
    if (readings.size() >= 2 && readings[1].cost - readings[0].cost < CloseCost) {
        const Encoding &first = *readings[0].encoding;
        const Encoding &second = *readings[1].encoding;
        const bool japanese = (first.encoding == SourceEncoding::ShiftJis &&
                               second.encoding == SourceEncoding::EucJp) ||
                              (first.encoding == SourceEncoding::EucJp &&
                               second.encoding == SourceEncoding::ShiftJis);
        if (japanese && detectedEncoding(bytes, first, second) == &second)
            return {std::move(readings[1].text), second.encoding, {}};
    }
    return {std::move(readings[0].text), readings[0].encoding->encoding, {}};
}

// Whether the first 64 KiB of the bytes, to the end of the character there,
// are valid UTF-8.
bool startsAsUtf8(QByteArrayView bytes)
{
    qsizetype length = std::min<qsizetype>(bytes.size(), 64 * 1024);
    while (length < bytes.size() && (uchar(bytes[length]) & 0xC0) == 0x80)
        ++length;
    return bytes.first(length).isValidUtf8();
}

SourceText decodeUnmarked(QByteArrayView bytes)
{
    // ISO-2022-JP is 7-bit, so valid UTF-8 too; its escapes to the Japanese
    // character sets tell it apart. A fault in it, such as a byte lost, stays
    // on its line; read as UTF-8, the escapes would show as they are.
    // Most files hold no escape at all, which one quick search tells.
    const bool iso2022JpEscapes =
        bytes.contains('\x1B') && (bytes.contains("\x1B$B") || bytes.contains("\x1B$@"));
    qsizetype beyondAscii = 0;
    for (qsizetype i = 0; i < bytes.size() && beyondAscii < SurelyUtf8; ++i)
        beyondAscii += uchar(bytes[i]) >= 0x80;
    if (iso2022JpEscapes && beyondAscii == 0)
        return decodedAs(bytes, Iso2022Jp);
    if (beyondAscii == 0)
        return {QString::fromUtf8(bytes), SourceEncoding::Utf8, {}};
    // Qt's decoder puts U+FFFD for every invalid sequence, so a text without
    // one was valid UTF-8, and only one with it needs looking at again; bytes
    // that do not even start as UTF-8 are not decoded so.
    if (beyondAscii >= SurelyUtf8 && startsAsUtf8(bytes)) {
        if (QString text = QString::fromUtf8(bytes);
            !text.contains(QChar::ReplacementCharacter) || bytes.isValidUtf8())
            return {std::move(text), SourceEncoding::Utf8, {}};
    }
    return decodeCompeting(bytes);
}

// UTF-16 without a mark shows itself by its NUL bytes: the high byte of
// every ASCII character, CR and LF among them, in every other place. The
// place that holds most of them says which end comes first, and the text
// read so must read as text: no NUL, no lone surrogate, no control
// character but tab, form feed and the line breaks, and on the whole no
// worse than a rare kanji a character.
std::optional<SourceText> decodeUnmarkedUtf16(QByteArrayView bytes)
{
    qsizetype even = 0, odd = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\0')
            ++(i % 2 ? odd : even);
    }
    if (even == odd)
        return std::nullopt;
    const Encoding &encoding = odd > even ? Utf16Le : Utf16Be;
    // A file cut off within its last unit is UTF-16 all the same.
    std::optional<DecodedText> decoded = decodeCodePage(bytes, encoding.codePage, 1);
    if (!decoded)
        return std::nullopt;
    const QString &text = decoded->text;
    if (text.isEmpty() || (decoded->invalidSequences > 0 && !text.endsWith(QChar::ReplacementCharacter)))
        return std::nullopt;
    for (QChar c : text) {
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r' && c != u'\f')
            return std::nullopt;
    }
    if (readingCost(text, decoded->invalidSequences) > 25 * text.size())
        return std::nullopt;
    return SourceText{std::move(decoded->text), encoding.encoding, {}};
}

bool isCodePage932(const char *codePage)
{
    UErrorCode error = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, decltype(&ucnv_close)> system(ucnv_open(codePage, &error),
                                                                    ucnv_close);
    const std::unique_ptr<UConverter, decltype(&ucnv_close)> japanese(
        ucnv_open(JapaneseCodePage, &error), ucnv_close);
    return U_SUCCESS(error) &&
           qstrcmp(ucnv_getName(system.get(), &error), ucnv_getName(japanese.get(), &error)) == 0;
}

SourceText decodeText(QByteArrayView bytes, SourceEncoding encoding, const char *codePage)
{
    for (const Encoding &chosen : Chosen) {
        if (chosen.encoding != encoding)
            continue;
        // A mark that says the same is no character of the text.
        const QByteArrayView mark = encoding == SourceEncoding::Utf8      ? "\xEF\xBB\xBF"
                                    : encoding == SourceEncoding::Utf16Le ? "\xFF\xFE"
                                    : encoding == SourceEncoding::Utf16Be ? "\xFE\xFF"
                                                                          : "";
        return decodedAs(!mark.isEmpty() && bytes.startsWith(mark) ? bytes.sliced(mark.size())
                                                                   : bytes,
                         chosen);
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decodedAs(bytes.sliced(3), Utf8);
    if (bytes.startsWith("\xFF\xFE"))
        return decodedAs(bytes.sliced(2), Utf16Le);
    if (bytes.startsWith("\xFE\xFF"))
        return decodedAs(bytes.sliced(2), Utf16Be);
    if (bytes.contains('\0')) {
        if (std::optional<SourceText> utf16 = decodeUnmarkedUtf16(bytes))
            return std::move(*utf16);
        return {QString(), SourceEncoding::Automatic,
                QStringLiteral("文字コードがわかりません。テキストにはない NUL "
                               "のバイトがあり、UTF-16 としても読めません。"
                               "「文字コードを指定して開き直す」で選べます。")};
    }
    // A code page that ICU does not know is left to the guess.
    if (!codePageIsUtf8(codePage)) {
        if (std::optional<DecodedText> decoded = decodeCodePage(bytes, codePage))
            return {std::move(decoded->text),
                    isCodePage932(codePage) ? SourceEncoding::ShiftJis
                                            : SourceEncoding::SystemCodePage,
                    {}};
    }
    return decodeUnmarked(bytes);
}

// The text with every line ended by CR LF, and the first limit that its
// lines go beyond, found in the same pass. A text whose lines all end in CR LF
// already is handed back itself; nothing is copied for a text beyond a limit.
struct EndedLines {
    QString text;
    LineLimit limit = LineLimit::Within;
    bool slow = false; // a line longer than QuickLineLength
};

qsizetype lineEnd(QStringView text, qsizetype start)
{
    while (start < text.size() && text[start] != u'\r' && text[start] != u'\n')
        ++start;
    return start;
}

EndedLines endLines(QString text, bool checked)
{
    QString out;
    bool copying = false; // since the first line that needs another ending
    qsizetype lines = 0;
    bool slow = false;
    for (qsizetype start = 0; start < text.size();) {
        const LineScan line =
            checked ? scanLine(text, start) : LineScan{lineEnd(text, start), LineLimit::Within};
        if (line.limit != LineLimit::Within)
            return {QString(), line.limit};
        slow = slow || line.slow;
        if (checked && ++lines > MaxTextLines)
            return {QString(), LineLimit::TooManyLines};
        if (line.end == text.size()) { // the last line, without a break
            if (copying)
                out.append(QStringView(text).sliced(start));
            (copying ? out : text).append(u"\r\n");
            break;
        }
        const bool crLf =
            text[line.end] == u'\r' && line.end + 1 < text.size() && text[line.end + 1] == u'\n';
        if (!crLf && !copying) {
            copying = true;
            out.reserve(text.size() + text.size() / 8 + 2);
            out.append(QStringView(text).first(start));
        }
        if (copying) {
            out.append(QStringView(text).sliced(start, line.end - start));
            out.append(u"\r\n");
        }
        start = line.end + (crLf ? 2 : 1);
    }
    return {copying ? std::move(out) : std::move(text), LineLimit::Within, slow};
}

} // namespace

QString endLinesWithCrLf(QStringView text)
{
    return endLines(text.toString(), false).text;
}

SourceText decodeSource(QByteArrayView bytes, SourceEncoding encoding, const char *codePage)
{
    return decodeText(bytes, encoding, codePage);
}

QString decodeSourceText(QByteArrayView bytes, const char *codePage)
{
    return endLines(decodeText(bytes, SourceEncoding::Automatic, codePage).text, false).text;
}

namespace {

SourceFileResult readSourceFile(const QString &path, const char *codePage,
                                const LoadProgress &progress, SourceEncoding encoding)
{
    const auto failure = [&path](const QString &reason) {
        return SourceFileResult{commandFailure(FileCommand::Load, path, reason)};
    };
    if (path.isEmpty())
        return failure(QStringLiteral("ファイル名がありません。"));
    const QByteArray name = nativeFileName(path);
    struct stat info;
    if (::stat(name.constData(), &info) != 0)
        return failure(pathFailure(errno, name));
    if (S_ISDIR(info.st_mode))
        return failure(QStringLiteral("フォルダーです。ファイルを選んでください。"));
    // A pipe or a device would block the window or never end.
    if (!S_ISREG(info.st_mode))
        return failure(QStringLiteral("通常のファイルではありません。"));
    const QString tooLarge = QStringLiteral("ファイルが大きすぎます（%1 MiB まで）。")
                                 .arg(MaxSourceFileSize / (1024 * 1024));
    if (info.st_size > MaxSourceFileSize)
        return failure(tooLarge);

    // Without blocking, and checked again once open, in case a pipe has
    // taken the file's place.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES)
            return failure(QStringLiteral("読み取りの権限がありません。"));
        return failure(
            QStringLiteral("ファイルを開けませんでした（%1）。").arg(systemError(errno)));
    }
    QFile file;
    file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return failure(QStringLiteral("通常のファイルではありません。"));

    // Reading, decoding and ending the lines each count as the file's size.
    const qint64 size = std::min<qint64>(info.st_size, MaxSourceFileSize);
    const auto goOn = [&](qint64 done) { return !progress || progress(done, 3 * size); };
    const auto cancelled = [] { return SourceFileResult{FileResult::failure(QString())}; };

    // Up to the limit and a byte more, in case the file grew since it was
    // measured; in pieces, so that the progress moves.
    constexpr qsizetype Piece = 1024 * 1024;
    QByteArray bytes(size + 1, Qt::Uninitialized);
    qsizetype done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done > MaxSourceFileSize)
                return failure(tooLarge);
            bytes.resize(std::min(2 * bytes.size(), MaxSourceFileSize + 1));
        }
        const qint64 count = file.read(bytes.data() + done, std::min(Piece, bytes.size() - done));
        if (count < 0)
            return failure(
                QStringLiteral("読み取りに失敗しました（%1）。").arg(file.errorString()));
        if (count == 0)
            break;
        done += count;
        if (!goOn(std::min<qint64>(done, size)))
            return cancelled();
    }
    bytes.truncate(done);
    SourceText decoded = decodeText(bytes, encoding, codePage);
    bytes = QByteArray();
    const auto refused = [&failure](const QString &reason) {
        SourceFileResult result = failure(reason);
        result.bytesRead = true;
        return result;
    };
    if (!decoded.refusal.isEmpty())
        return refused(decoded.refusal);
    if (!goOn(2 * size))
        return cancelled();
    EndedLines text = endLines(std::move(decoded.text), true);
    if (text.limit != LineLimit::Within)
        return refused(lineLimitReason(text.limit));
    if (!goOn(3 * size))
        return cancelled();
    return {FileResult::success(std::move(text.text), text.slow ? slowLineNotice() : QString()),
            decoded.encoding, true};
}

} // namespace

SourceFileResult loadSourceFile(const QString &path, const char *codePage,
                                const LoadProgress &progress, SourceEncoding encoding)
{
    // The reading thread of the window runs this: nothing thrown may leave it.
    try {
        return readSourceFile(path, codePage, progress, encoding);
    } catch (const std::bad_alloc &) {
        return {outOfMemory(FileCommand::Load, path)};
    }
}
