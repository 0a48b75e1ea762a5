#include "files/sourcefile.h"

#include "files/filemessages.h"
#include "files/filename.h"
#include "files/japanesereading.h"
#include "files/utf8.h"

#include <QFile>
#include <QList>

#include <unicode/ucsdet.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>

namespace {

// A code page as ICU's converters name it, and as its charset detector does.
struct Encoding {
    const char *codePage;
    const char *detectorName;
};

constexpr Encoding CodePage932{JapaneseCodePage, "Shift_JIS"};
constexpr Encoding EucJp{"EUC-JP", "EUC-JP"};
constexpr Encoding Utf8{"UTF-8", "UTF-8"};
constexpr Encoding Iso2022Jp{"ISO-2022-JP", "ISO-2022-JP"};

// Measured on Japanese texts: the detector is sure of a sentence (100, 80
// for UTF-8 cut off in a character) and gives 10 to a word in any of them.
constexpr int GoodConfidence = 50;
// The detector reads all it is given, some 25 ms a megabyte, and a megabyte
// of text settles it.
constexpr qsizetype DetectorSample = 1024 * 1024;

QString decodeWhole(QByteArrayView bytes, const char *codePage)
{
    return decodeCodePage(bytes, codePage).value().text;
}

// The encoding among the candidates that ICU's detector names with good
// confidence, if it names one.
const Encoding *detectedEncoding(QByteArrayView bytes, const QList<Encoding> &candidates)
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
        for (const Encoding &candidate : candidates) {
            if (U_SUCCESS(error) && qstrcmp(name, candidate.detectorName) == 0)
                return &candidate;
        }
    }
    return nullptr;
}

// Between code page 932 and EUC-JP, both as good by their faults, on a text
// too short for the detector: EUC-JP's kana and kanji read as code page 932
// come out as half-width katakana and symbols that stand where no katakana
// word could, and half-width katakana read in the other encoding come out as
// kanji that make no words. Where both read well, the kanji are taken:
// half-width katakana alone are the rarer text. EUC-JP reads the bytes 80 to
// 8D, which code page 932 begins many of its characters with, as control
// characters, which no text holds.
bool codePage932ReadsBetter(const QString &codePage932, const QString &eucJp)
{
    bool controls = false;
    bool halfWidth = false; // EUC-JP's, after the byte 8E: kanji in code page 932
    for (QChar c : eucJp) {
        controls = controls || (c.unicode() >= 0x80 && c.unicode() <= 0x9F);
        halfWidth = halfWidth || (c.unicode() >= 0xFF61 && c.unicode() <= 0xFF9F);
    }
    if (controls)
        return true;
    if (halfWidth)
        return !readsAsHalfWidthKatakana(eucJp) || kanjiMakeWords(codePage932);
    return readsAsHalfWidthKatakana(codePage932) && !kanjiMakeWords(eucJp);
}

// Bytes that are not valid UTF-8 and carry no mark: the Japanese encodings
// that text files come in, and UTF-8 with a fault, compete. A tie is common:
// EUC-JP also reads as code page 932 (as half-width katakana), and short
// code page 932 half-width katakana as EUC-JP.
QString decodeCompeting(QByteArrayView bytes, bool iso2022JpEscapes)
{
    QList<Encoding> candidates{CodePage932, EucJp, Utf8};
    if (iso2022JpEscapes)
        candidates.append(Iso2022Jp);
    std::optional<DecodedText> best;
    QList<Encoding> fewest; // those with as few invalid sequences as the best, in order
    for (const Encoding &candidate : candidates) {
        std::optional<DecodedText> decoded = decodeCodePage(
            bytes, candidate.codePage, best ? best->invalidSequences : AnyNumberOfInvalidSequences);
        if (!decoded)
            continue;
        if (!best || decoded->invalidSequences < best->invalidSequences) {
            best = std::move(decoded);
            fewest = {candidate};
        } else {
            fewest.append(candidate); // its text is read again if it is chosen
        }
    }
    if (!best)
        return QString::fromUtf8(bytes);
    if (fewest.size() == 1)
        return std::move(best->text);

    const Encoding *chosen = detectedEncoding(bytes, fewest);
    const auto tied = [&fewest](const Encoding &encoding) {
        return std::any_of(fewest.begin(), fewest.end(), [&encoding](const Encoding &e) {
            return e.codePage == encoding.codePage;
        });
    };
    // Code page 932 comes first: where it ties with EUC-JP, its text is best's.
    if (!chosen && tied(CodePage932) && tied(EucJp) &&
        !codePage932ReadsBetter(best->text, decodeWhole(bytes, EucJp.codePage)))
        chosen = &EucJp;
    if (chosen && chosen->codePage != fewest.first().codePage)
        return decodeWhole(bytes, chosen->codePage);
    return std::move(best->text);
}

// The length of a last UTF-8 sequence that the file's end cuts off: a lead
// byte and fewer continuation bytes than it needs, as they could begin a
// character. 0 where the bytes do not end so.
qsizetype cutOffUtf8Sequence(QByteArrayView bytes)
{
    for (qsizetype length = 1; length <= 3 && length <= bytes.size(); ++length) {
        const QByteArrayView tail = bytes.last(length);
        if ((uchar(tail[0]) & 0xC0) == 0x80)
            continue; // a continuation byte: the lead is further back
        const Utf8Start start = utf8Start(tail);
        return start.length > length && start.fitting == length ? length : 0;
    }
    return 0;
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

QString decodeUnmarked(QByteArrayView bytes)
{
    // ISO-2022-JP is 7-bit, so valid UTF-8 too; its escapes to the Japanese
    // character sets tell it apart. A fault in it, such as a byte lost, stays
    // on its line; read as UTF-8, the escapes would show as they are.
    // Most files hold no escape at all, which one quick search tells.
    const bool iso2022JpEscapes =
        bytes.contains('\x1B') && (bytes.contains("\x1B$B") || bytes.contains("\x1B$@"));
    const auto sevenBit = [bytes] {
        return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
    };
    if (iso2022JpEscapes && sevenBit())
        return decodeWhole(bytes, Iso2022Jp.codePage);
    // Qt's decoder puts U+FFFD for every invalid sequence, so a text without
    // one was valid UTF-8, and only one with it needs looking at again; bytes
    // that do not even start as UTF-8 are not decoded so.
    if (startsAsUtf8(bytes)) {
        if (QString text = QString::fromUtf8(bytes);
            !text.contains(QChar::ReplacementCharacter) || bytes.isValidUtf8())
            return text;
    }
    // UTF-8 that the end of the file cuts off within its last character, with
    // a character outside ASCII before, is UTF-8 with one U+FFFD there; the
    // other encodings would read the cut character as some other one.
    if (const qsizetype cut = cutOffUtf8Sequence(bytes); cut > 0) {
        const QByteArrayView whole = bytes.chopped(cut);
        const bool beyondAscii =
            std::any_of(whole.begin(), whole.end(), [](char c) { return uchar(c) >= 0x80; });
        if (beyondAscii && whole.isValidUtf8())
            return decodeWhole(bytes, Utf8.codePage);
    }
    return decodeCompeting(bytes, iso2022JpEscapes);
}

QString decodeText(QByteArrayView bytes, const char *codePage)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decodeWhole(bytes.sliced(3), Utf8.codePage);
    if (bytes.startsWith("\xFF\xFE"))
        return decodeWhole(bytes.sliced(2), "UTF-16LE");
    if (bytes.startsWith("\xFE\xFF"))
        return decodeWhole(bytes.sliced(2), "UTF-16BE");
    // A code page that ICU does not know is left to the guess.
    if (!codePageIsUtf8(codePage)) {
        if (std::optional<DecodedText> decoded = decodeCodePage(bytes, codePage))
            return std::move(decoded->text);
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

QString decodeSourceText(QByteArrayView bytes, const char *codePage)
{
    return endLines(decodeText(bytes, codePage), false).text;
}

namespace {

FileResult readSourceFile(const QString &path, const char *codePage, const LoadProgress &progress)
{
    const auto failure = [&path](const QString &reason) {
        return commandFailure(FileCommand::Load, path, reason);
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
    const auto cancelled = [] { return FileResult::failure(QString()); };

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
    QString decoded = decodeText(bytes, codePage);
    bytes = QByteArray();
    if (!goOn(2 * size))
        return cancelled();
    EndedLines text = endLines(std::move(decoded), true);
    if (text.limit != LineLimit::Within)
        return failure(lineLimitReason(text.limit));
    if (!goOn(3 * size))
        return cancelled();
    return FileResult::success(std::move(text.text), text.slow ? slowLineNotice() : QString());
}

} // namespace

FileResult loadSourceFile(const QString &path, const char *codePage, const LoadProgress &progress)
{
    // The reading thread of the window runs this: nothing thrown may leave it.
    try {
        return readSourceFile(path, codePage, progress);
    } catch (const std::bad_alloc &) {
        return outOfMemory(FileCommand::Load, path);
    }
}
