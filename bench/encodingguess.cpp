// How often the loader reads a short or damaged text as it was written,
// beside nkf on the same bytes, and, for short pieces, how ICU's charset
// detector (where it is sure, and however unsure) and uchardet would choose
// between Shift_JIS (code page 932), EUC-JP and UTF-8. A program to run by
// hand, never a test. It reads UTF-8 text lines from the files named (for
// instance Japanese manual pages and message catalogs, as plain text), and
// from the lines that hold Japanese it makes:
// - pieces of 1 to 32 characters, each written in Shift_JIS and in EUC-JP;
// - the katakana words, as half-width katakana in Shift_JIS (as code page
//   932's texts may have them);
// - lines cut at a random byte, each written in Shift_JIS, EUC-JP and UTF-8:
//   the characters before the cut read back as written, and a character cut
//   in two costs one U+FFFD;
// - files of five lines in ISO-2022-JP with one byte of 80 to FF put in at a
//   random place outside the escapes: they read as ISO-2022-JP with one U+FFFD
//   (where the byte fell within a character, in its place or beside it);
// and prints, for each, the share that each way reads back right; with
// --show-wrong, also each piece that the loader reads wrong.
//
// nkf runs as "nkf -w -x" (UTF-8 out, half-width katakana kept) on each piece,
// and is judged more kindly: the character cut in two may come out as
// anything or nothing. The six characters that the JIS tables and IBM's map
// apart (〜‖−¢£¬ and their full-width look-alikes) count as the same, and so
// do the em dash and the horizontal bar, which iconv and ICU map code page
// 932's dash to.
//
//   zcat /usr/share/man/ja/man*/*.gz | grep -av "^[.']" > man.txt
//   for f in /usr/share/locale/ja/LC_MESSAGES/*.mo; do msgunfmt --no-wrap "$f"; done |
//       sed -n 's/^msgstr[^"]*"\(.*\)"$/\1/p' | sed 's/\\n/\n/g' > messages.txt
//   build/bench/bench/quorvane_encodingguess man.txt messages.txt

#include "files/codepage.h"
#include "files/sourcefile.h"

#include <QFile>
#include <QList>
#include <QStringEncoder>
#include <QStringList>
#include <QtConcurrent>

#include <unicode/ucsdet.h>
#include <unicode/utrans.h>
#include <uchardet/uchardet.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <memory>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>

extern char **environ;

namespace {

struct Encoding {
    const char *name;         // as this program prints it
    const char *iconvName;    // the writer: glibc's iconv, with the JIS tables
    const char *detectorName; // ICU's; uchardet's differs in case only
};
constexpr Encoding ShiftJis{"Shift_JIS", "CP932", "Shift_JIS"};
constexpr Encoding EucJp{"EUC-JP", "EUC-JP", "EUC-JP"};
constexpr Encoding Utf8{"UTF-8", "UTF-8", "UTF-8"};
constexpr Encoding Iso2022Jp{"ISO-2022-JP", "ISO-2022-JP", "ISO-2022-JP"};
const Encoding *const Detected[] = {&ShiftJis, &EucJp, &Utf8};

std::optional<QByteArray> encoded(const Encoding &encoding, const QString &text)
{
    const iconv_t converter = ::iconv_open(encoding.iconvName, "UTF-8");
    if (converter == iconv_t(-1))
        return std::nullopt;
    QByteArray in = text.toUtf8();
    QByteArray out(4 * in.size() + 16, Qt::Uninitialized);
    char *source = in.data();
    size_t sourceLeft = in.size();
    char *target = out.data();
    size_t targetLeft = out.size();
    const bool converted =
        ::iconv(converter, &source, &sourceLeft, &target, &targetLeft) != size_t(-1) &&
        ::iconv(converter, nullptr, nullptr, &target, &targetLeft) != size_t(-1);
    ::iconv_close(converter);
    if (!converted)
        return std::nullopt;
    out.truncate(target - out.data());
    return out;
}

// The JIS tables' six characters and IBM's look-alikes as one.
QString folded(QString text)
{
    static constexpr std::pair<char16_t, char16_t> Lookalikes[] = {
        {0x301C, 0xFF5E}, {0x2016, 0x2225}, {0x2212, 0xFF0D},
        {0x00A2, 0xFFE0}, {0x00A3, 0xFFE1}, {0x00AC, 0xFFE2}, {0x2014, 0x2015}};
    for (const auto &[jis, ibm] : Lookalikes)
        text.replace(QChar(jis), QChar(ibm));
    return text;
}

// nkf's reading of the bytes, as UTF-8 decoded.
QString nkf(const QByteArray &bytes)
{
    // Closed on exec, so that no other piece's nkf, started meanwhile on
    // another thread, holds this one's input open.
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        qFatal("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char arg0[] = "nkf", arg1[] = "-w", arg2[] = "-x";
    char *argv[] = {arg0, arg1, arg2, nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "nkf", &actions, nullptr, argv, environ) != 0)
        qFatal("cannot run nkf (Debian's package nkf)");
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // The pieces are far shorter than a pipe holds.
    if (::write(in[1], bytes.constData(), bytes.size()) != bytes.size())
        qFatal("cannot write to nkf");
    ::close(in[1]);
    QByteArray answer;
    char buffer[4096];
    for (ssize_t count; (count = ::read(out[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, count);
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return QString::fromUtf8(answer);
}

// The encodings that find the fewest invalid sequences, in order.
QList<const Encoding *> fewestInvalid(QByteArrayView bytes)
{
    QList<const Encoding *> fewest;
    qsizetype least = AnyNumberOfInvalidSequences;
    for (const Encoding *encoding : Detected) {
        const char *codePage = encoding == &ShiftJis ? JapaneseCodePage : encoding->name;
        const std::optional<DecodedText> decoded = decodeCodePage(bytes, codePage);
        if (!decoded || decoded->invalidSequences > least)
            continue;
        if (decoded->invalidSequences < least)
            fewest.clear();
        least = decoded->invalidSequences;
        fewest.append(encoding);
    }
    return fewest;
}

// ICU's most confident pick among the candidates, if it is at least as sure.
const Encoding *icuPick(QByteArrayView bytes, const QList<const Encoding *> &candidates,
                        int leastConfidence)
{
    UErrorCode error = U_ZERO_ERROR;
    const std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&error),
                                                                              ucsdet_close);
    ucsdet_setText(detector.get(), bytes.data(), int32_t(bytes.size()), &error);
    int32_t count = 0;
    const UCharsetMatch **matches = ucsdet_detectAll(detector.get(), &count, &error);
    for (int32_t i = 0; U_SUCCESS(error) && i < count; ++i) {
        if (ucsdet_getConfidence(matches[i], &error) < leastConfidence)
            break;
        for (const Encoding *candidate : candidates) {
            if (qstrcmp(ucsdet_getName(matches[i], &error), candidate->detectorName) == 0)
                return candidate;
        }
    }
    return nullptr;
}

const Encoding *uchardetPick(QByteArrayView bytes, const QList<const Encoding *> &candidates)
{
    const std::unique_ptr<std::remove_pointer_t<uchardet_t>, decltype(&uchardet_delete)> detector(
        uchardet_new(), uchardet_delete);
    uchardet_handle_data(detector.get(), bytes.data(), bytes.size());
    uchardet_data_end(detector.get());
    const QByteArray name = QByteArray(uchardet_get_charset(detector.get())).toUpper();
    for (const Encoding *candidate : candidates) {
        if (name == QByteArray(candidate->detectorName).toUpper())
            return candidate;
    }
    return nullptr;
}

// The katakana words of the line, as half-width katakana.
QStringList halfWidthKatakanaWords(QStringView line)
{
    static const std::unique_ptr<UTransliterator, decltype(&utrans_close)> halfWidth = [] {
        UErrorCode error = U_ZERO_ERROR;
        std::unique_ptr<UTransliterator, decltype(&utrans_close)> transliterator(
            utrans_openU(u"Fullwidth-Halfwidth", -1, UTRANS_FORWARD, nullptr, 0, nullptr, &error),
            utrans_close);
        if (U_FAILURE(error))
            qFatal("ICU has no Fullwidth-Halfwidth transliterator");
        return transliterator;
    }();
    QStringList words;
    const auto katakana = [](QChar c) { return c.unicode() >= 0x30A1 && c.unicode() <= 0x30FC; };
    for (qsizetype i = 0; i < line.size();) {
        if (!katakana(line[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < line.size() && katakana(line[end]))
            ++end;
        if (end - i >= 2) {
            QString word = line.sliced(i, end - i).toString();
            word.resize(4 * word.size());
            int32_t length = int32_t(end - i);
            int32_t limit = length;
            UErrorCode error = U_ZERO_ERROR;
            utrans_transUChars(halfWidth.get(), reinterpret_cast<UChar *>(word.data()), &length,
                               int32_t(word.size()), 0, &limit, &error);
            if (U_SUCCESS(error)) {
                word.truncate(length);
                words << word;
            }
        }
        i = end;
    }
    return words;
}

bool holdsJapanese(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x3040; });
}

// One test: the bytes, and the text they must read as, lines ended by LF,
// with a U+FFFD at damagedAt where a character is damaged; or any of the
// others given, which keep the damaged character beside the U+FFFD.
struct Piece {
    QByteArray bytes;
    QString text;
    qsizetype damagedAt = -1;
    QStringList others;
};

struct Tally {
    std::atomic<int> pieces = 0, icuSure = 0, icuAny = 0, uchardet = 0, loader = 0, nkf = 0;
};

bool showWrong = false;

void judge(const Piece &piece, Tally &tally, const Encoding *written, bool detectors)
{
    ++tally.pieces;
    if (detectors) {
        const QList<const Encoding *> fewest = fewestInvalid(piece.bytes);
        const auto right = [&](const Encoding *pick) {
            return !fewest.isEmpty() && (pick ? pick : fewest.first()) == written;
        };
        tally.icuSure += fewest.size() == 1 ? right(fewest.first()) : right(icuPick(piece.bytes, fewest, 50));
        tally.icuAny += fewest.size() == 1 ? right(fewest.first()) : right(icuPick(piece.bytes, fewest, 0));
        tally.uchardet += fewest.size() == 1 ? right(fewest.first()) : right(uchardetPick(piece.bytes, fewest));
    }
    const QString expected = folded(piece.text);
    const QString loaded = folded(decodeSourceText(piece.bytes, "UTF-8"));
    bool loaderRight = loaded == endLinesWithCrLf(expected);
    for (const QString &other : piece.others)
        loaderRight = loaderRight || loaded == endLinesWithCrLf(folded(other));
    tally.loader += loaderRight;
    if (showWrong && !loaderRight)
        std::printf("wrong, %s: %s\n  bytes %s\n  read  %s\n", written->name, qPrintable(expected),
                    piece.bytes.toHex(' ').constData(), qPrintable(loaded));
    // nkf drops a damaged character, or puts another in its place.
    const QString byNkf = folded(nkf(piece.bytes));
    bool nkfRight = byNkf == expected;
    if (piece.damagedAt >= 0) {
        const QString dropped = QString(expected).remove(piece.damagedAt, 1);
        nkfRight = byNkf == dropped ||
                   (byNkf.size() == expected.size() &&
                    byNkf.first(piece.damagedAt) == expected.first(piece.damagedAt) &&
                    byNkf.sliced(piece.damagedAt + 1) == expected.sliced(piece.damagedAt + 1));
    }
    tally.nkf += nkfRight;
}

void printRow(const char *kind, const char *encoding, const Tally &tally, bool detectors)
{
    const auto share = [&tally](int count) { return 100.0 * count / std::max(tally.pieces.load(), 1); };
    if (detectors)
        std::printf("%-22s %-11s %7d %9.1f%% %9.1f%% %9.1f%% %9.1f%% %9.1f%%\n", kind, encoding,
                    tally.pieces.load(), share(tally.icuSure), share(tally.icuAny),
                    share(tally.uchardet), share(tally.nkf), share(tally.loader));
    else
        std::printf("%-22s %-11s %7d %10s %10s %10s %9.1f%% %9.1f%%\n", kind, encoding,
                    tally.pieces.load(), "", "", "", share(tally.nkf), share(tally.loader));
    std::fflush(stdout);
}

void run(const QList<Piece> &pieces, const char *kind, const Encoding &written, bool detectors)
{
    Tally tally;
    QtConcurrent::blockingMap(pieces, [&](const Piece &piece) {
        judge(piece, tally, &written, detectors);
    });
    printRow(kind, written.name, tally, detectors);
}

// nkf runs once for each piece, a millisecond or two.
constexpr qsizetype PiecesInARow = 10000;

// Every step-th of the items, so that a row takes about limit of them from
// all through the corpus.
template <typename T> QList<T> spread(const QList<T> &items, qsizetype limit)
{
    const qsizetype step = std::max<qsizetype>(1, items.size() / limit);
    QList<T> taken;
    for (qsizetype i = 0; i < items.size(); i += step)
        taken << items[i];
    return taken;
}

// The line written, cut after a random byte: the characters before the cut,
// and one U+FFFD where the cut falls inside one.
std::optional<Piece> cutLine(const QString &line, const Encoding &encoding, std::mt19937 &random)
{
    const std::optional<QByteArray> bytes = encoded(encoding, line);
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    const qsizetype cut = std::uniform_int_distribution<qsizetype>(1, bytes->size())(random);
    // The characters whose bytes all lie before the cut.
    QString whole;
    qsizetype length = 0;
    for (qsizetype i = 0; i < line.size();) {
        const qsizetype size = line[i].isHighSurrogate() ? 2 : 1;
        const std::optional<QByteArray> withIt = encoded(encoding, line.first(i + size));
        if (!withIt || withIt->size() > cut)
            break;
        whole = line.first(i + size);
        length = withIt->size();
        i += size;
    }
    Piece piece{bytes->first(cut), whole, -1, {}};
    if (length < cut) {
        piece.damagedAt = whole.size();
        piece.text += QChar::ReplacementCharacter;
    }
    return piece;
}

// Five lines of ISO-2022-JP, each with its escapes, and one byte of 80 to FF
// put in between two bytes that belong to no escape: the text, with one
// U+FFFD for the byte where it stands between two characters, or in place of
// the character it falls within.
std::optional<Piece> strayByteFile(const QStringList &lines, std::mt19937 &random)
{
    QByteArray bytes;
    QList<std::pair<qsizetype, QString>> starts; // each character's first byte, and the text before
    QString text;
    for (const QString &line : lines) {
        QByteArray lineBytes;
        bool jis = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const std::optional<QByteArray> one = encoded(Iso2022Jp, line.sliced(i, 1));
            if (!one)
                return std::nullopt;
            const bool kanji = one->startsWith('\x1B');
            if (kanji != jis)
                lineBytes += kanji ? "\x1B$B" : "\x1B(B";
            jis = kanji;
            starts.append({bytes.size() + lineBytes.size(), text});
            lineBytes += kanji ? one->sliced(3, one->size() - 6) : *one;
            text += line[i];
        }
        if (jis)
            lineBytes += "\x1B(B";
        starts.append({bytes.size() + lineBytes.size(), text});
        bytes += lineBytes + "\n";
        text += u'\n';
    }
    if (!bytes.contains('\x1B'))
        return std::nullopt;
    // At the start of a character: one U+FFFD more. Inside one of two bytes:
    // that character's place.
    qsizetype at = std::uniform_int_distribution<qsizetype>(1, bytes.size() - 1)(random);
    const auto next = std::find_if(starts.begin(), starts.end(),
                                   [at](const auto &start) { return start.first >= at; });
    Piece piece;
    if (next != starts.end() && next->first == at) {
        piece.damagedAt = next->second.size();
        piece.text = next->second + QChar::ReplacementCharacter + text.sliced(piece.damagedAt);
    } else if (next != starts.end() && next != starts.begin()) {
        const auto within = std::prev(next);
        if (bytes[within->first] == '\x1B' || next->first - within->first != 2)
            return std::nullopt; // inside an escape
        piece.damagedAt = within->second.size();
        piece.text = within->second + QChar::ReplacementCharacter +
                     text.sliced(piece.damagedAt + 1);
        piece.others = {within->second + QChar::ReplacementCharacter + text.sliced(piece.damagedAt),
                        within->second + text[piece.damagedAt] + QChar::ReplacementCharacter +
                            text.sliced(piece.damagedAt + 1)};
    } else {
        return std::nullopt;
    }
    bytes.insert(at, char(std::uniform_int_distribution<int>(0x80, 0xFF)(random)));
    piece.bytes = bytes;
    return piece;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList lines;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--show-wrong") == 0) {
            showWrong = true;
            continue;
        }
        QFile file(QFile::decodeName(argv[i]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            const QString trimmed = line.trimmed();
            if (holdsJapanese(trimmed) && !trimmed.contains(QChar::ReplacementCharacter))
                lines << trimmed;
        }
    }
    if (lines.isEmpty()) {
        std::fprintf(stderr, "usage: %s [--show-wrong] TEXT-FILE...\n", argv[0]);
        return 1;
    }
    std::printf("%-22s %-11s %7s %10s %10s %10s %10s %10s\n", "pieces", "encoding", "count",
                "ICU, sure", "ICU, any", "uchardet", "nkf", "loader");

    for (const qsizetype length : {1, 2, 4, 8, 16, 32}) {
        for (const Encoding *written : {&ShiftJis, &EucJp}) {
            QList<Piece> pieces;
            for (const QString &line : lines) {
                // Pieces apart from each other, so that no two share characters.
                for (qsizetype start = 0; start + length <= line.size(); start += 3 * length + 1) {
                    const QString text = line.sliced(start, length);
                    if (!holdsJapanese(text))
                        continue;
                    if (const std::optional<QByteArray> bytes = encoded(*written, text))
                        pieces.append({*bytes, text, -1, {}});
                }
            }
            run(spread(pieces, PiecesInARow), qPrintable(QStringLiteral("%1 characters").arg(length)), *written, true);
        }
    }

    {
        // Half-width katakana, which a text of code page 932 may hold and
        // EUC-JP's kanji read as.
        QList<Piece> words;
        for (const QString &line : lines) {
            for (const QString &word : halfWidthKatakanaWords(line)) {
                if (const std::optional<QByteArray> bytes = encoded(ShiftJis, word))
                    words.append({*bytes, word, -1, {}});
            }
        }
        run(spread(words, PiecesInARow), "half-width katakana", ShiftJis, false);
    }

    std::mt19937 random(20240601);
    for (const Encoding *written : {&ShiftJis, &EucJp, &Utf8}) {
        QList<Piece> pieces;
        for (const QString &line : spread(lines, PiecesInARow)) {
            if (const std::optional<Piece> piece = cutLine(line, *written, random))
                pieces.append(*piece);
        }
        run(pieces, "a line cut at a byte", *written, false);
    }

    QList<Piece> files;
    const QStringList taken = spread(lines, 5 * 2000);  // 2,000 files
    for (qsizetype i = 0; i + 5 <= taken.size(); i += 5) {
        if (const std::optional<Piece> file = strayByteFile(taken.mid(i, 5), random))
            files.append(*file);
    }
    run(files, "5 lines, a stray byte", Iso2022Jp, false);
    return 0;
}
