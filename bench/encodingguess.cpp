// How often each way of telling Shift_JIS (code page 932) from EUC-JP gets a
// short text right: ICU's charset detector where it is sure, ICU's detector
// however unsure, uchardet, and the loader's own judgement. A program to run
// by hand, never a test: it reads UTF-8 text lines from the files named (for
// instance Japanese manual pages, as plain text), cuts pieces of 1 to 32
// characters from the lines that hold Japanese, writes each piece in both
// encodings and prints, for each length and encoding, the share of pieces
// that each way reads back as written.
//
//   zcat /usr/share/man/ja/man*/*.gz | grep -v "^[.']" > corpus.txt
//   build/bench/bench/quorvane_encodingguess corpus.txt

#include "files/codepage.h"
#include "files/sourcefile.h"

#include <QFile>
#include <QList>
#include <QStringEncoder>
#include <QStringList>

#include <unicode/ucsdet.h>
#include <uchardet/uchardet.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <memory>

namespace {

struct Encoding {
    const char *codePage;
    const char *detectorName; // ICU's; uchardet's differs in case only
};
constexpr Encoding Encodings[] = {
    {JapaneseCodePage, "Shift_JIS"}, {"EUC-JP", "EUC-JP"}, {"UTF-8", "UTF-8"}};

// The encodings that find the fewest invalid sequences, in order.
QList<const Encoding *> fewestInvalid(QByteArrayView bytes)
{
    QList<const Encoding *> fewest;
    qsizetype least = AnyNumberOfInvalidSequences;
    for (const Encoding &encoding : Encodings) {
        const std::optional<DecodedText> decoded = decodeCodePage(bytes, encoding.codePage);
        if (!decoded || decoded->invalidSequences > least)
            continue;
        if (decoded->invalidSequences < least)
            fewest.clear();
        least = decoded->invalidSequences;
        fewest.append(&encoding);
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

} // namespace

int main(int argc, char *argv[])
{
    QStringList lines;
    for (int i = 1; i < argc; ++i) {
        QFile file(QFile::decodeName(argv[i]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        lines += QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    if (lines.isEmpty()) {
        std::fprintf(stderr, "usage: %s TEXT-FILE...\n", argv[0]);
        return 1;
    }
    std::printf("%-7s %-11s %7s %7s %11s %11s %9s %7s\n", "length", "encoding", "pieces", "ties",
                "ICU, sure", "ICU, any", "uchardet", "loader");
    for (const qsizetype length : {1, 2, 4, 8, 16, 32}) {
        for (const Encoding *written : {&Encodings[0], &Encodings[1]}) {
            int pieces = 0, ties = 0, icuSure = 0, icuAny = 0, uchardet = 0, loader = 0;
            for (const QString &line : lines) {
                // Pieces apart from each other, so that no two share characters.
                for (qsizetype start = 0; start + length <= line.size(); start += 3 * length + 1) {
                    const QString piece = line.sliced(start, length);
                    if (std::none_of(piece.begin(), piece.end(),
                                     [](QChar c) { return c.unicode() >= 0x3040; }))
                        continue;
                    QStringEncoder encoder(written->codePage);
                    const QByteArray bytes = encoder.encode(piece);
                    if (encoder.hasError() || bytes.isValidUtf8())
                        continue;
                    ++pieces;
                    const QList<const Encoding *> fewest = fewestInvalid(bytes);
                    ties += fewest.size() > 1;
                    // Each way chooses among the fewest, the first where it names none.
                    const auto right = [&](const Encoding *pick) {
                        return (pick ? pick : fewest.first()) == written;
                    };
                    icuSure += fewest.size() == 1 || right(icuPick(bytes, fewest, 50));
                    icuAny += fewest.size() == 1 || right(icuPick(bytes, fewest, 0));
                    uchardet += fewest.size() == 1 || right(uchardetPick(bytes, fewest));
                    loader += decodeSourceText(bytes, "UTF-8") == piece + QStringLiteral("\r\n");
                }
            }
            const auto share = [pieces](int count) { return 100.0 * count / std::max(pieces, 1); };
            std::printf("%-7lld %-11s %7d %7d %10.1f%% %10.1f%% %8.1f%% %6.1f%%\n",
                        qlonglong(length), written->detectorName, pieces, ties, share(icuSure),
                        share(icuAny), share(uchardet), share(loader));
        }
    }
    return 0;
}
