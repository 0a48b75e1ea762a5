// Feeds the output forms and their readers any text and checks what holds
// for every input:
// - reading any text as BBCode or MFM, and making the clipboard's HTML of it
//   in every form, never crashes (the sanitizers watch every step), and
//   reads back nothing but pieces that show something: no empty text piece,
//   every line break a CR LF, a lone CR or a lone LF;
// - the design's form with both options off is the design's markup;
// - BBCode and MFM, escaped, merged or not, read back as exactly what the
//   runs show: each character in its colour, each line break one break.
//
// The input: one byte of settings (bit 0 per line, bit 1 fold-back, bit 2
// merging, bits 3 to 5 a step count of 0 to 7), then the text in UTF-8.

#include "gradient/bbcodemarkup.h"
#include "gradient/fontmarkup.h"
#include "gradient/mfmmarkup.h"
#include "gradient/outputform.h"
#include "formtests.h"

#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_markup: %s\n", what);
    std::abort();
}

void checkPieces(const QList<MarkupPiece> &pieces)
{
    for (const MarkupPiece &piece : pieces) {
        if (piece.lineBreak) {
            if (piece.text != u"\r\n" && piece.text != u"\r" && piece.text != u"\n")
                fail("a line break piece that is no line break");
        } else if (piece.text.isEmpty() || piece.text.contains(u'\r') ||
                   piece.text.contains(u'\n')) {
            fail("an empty text piece, or one holding a line break");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const uint8_t flags = size > 0 ? data[0] : 0;
    const QString text =
        size > 1 ? QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1))
                 : QString();

    // Any text read back, as a user may have edited it.
    checkPieces(readBBCode(text));
    checkPieces(readMfm(text));
    for (OutputForm form :
         {OutputForm::FontTags, OutputForm::SpanStyles, OutputForm::BBCode, OutputForm::Mfm})
        (void)clipboardHtml(text, form);

    // The text converted, written and read back.
    const GradientSettings settings{{0x12, 0x34, 0x56},
                                    {0xFE, 0xDC, 0xBA},
                                    qint16((flags >> 1) & 1),
                                    qint16((flags >> 3) & 7),
                                    qint16((flags & 1) ? -1 : 0)};
    const GradientRuns runs = gradientRuns(text, settings);
    if (runs.overflow)
        return 0;
    if (writeMarkup(runs.runs, OutputForm::FontTags, MarkupOptions{}) != writeFontMarkup(runs.runs))
        fail("the design's form with its options off is not the design's markup");
    const MarkupOptions options{true, bool((flags >> 2) & 1)};
    const QStringList expected = shownByRuns(runs.runs);
    if (shownByPieces(readBBCode(writeBBCode(runs.runs, options))) != expected)
        fail("BBCode does not read back as it was written");
    if (shownByPieces(readMfm(writeMfm(runs.runs, options))) != expected)
        fail("MFM does not read back as it was written");
    for (OutputForm form : {OutputForm::SpanStyles, OutputForm::BBCode, OutputForm::Mfm})
        (void)writeMarkup(runs.runs, form, {false, options.mergeSameColours});
    return 0;
}
