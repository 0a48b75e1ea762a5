#include "files/japanesereading.h"

#include <QString>

#include <unicode/ubrk.h>

#include <memory>

namespace {

constexpr char16_t FirstHalfWidth = 0xFF61; // ｡
constexpr char16_t LastHalfWidth = 0xFF9F;  // ﾟ
constexpr char16_t VoicedMark = 0xFF9E;     // ﾞ
constexpr char16_t SemiVoicedMark = 0xFF9F; // ﾟ

bool isHalfWidth(QChar c)
{
    return c.unicode() >= FirstHalfWidth && c.unicode() <= LastHalfWidth;
}

// ｦ to ﾝ, with the small kana and the long-vowel mark, and the sound marks.
bool isHalfWidthKana(QChar c)
{
    return c.unicode() >= 0xFF66 && c.unicode() <= LastHalfWidth;
}

bool takesVoicedMark(char16_t kana)
{
    return kana == 0xFF73                       // ｳ
           || (kana >= 0xFF76 && kana <= 0xFF84) // ｶ to ﾄ
           || (kana >= 0xFF8A && kana <= 0xFF8E); // ﾊ to ﾎ
}

bool takesSemiVoicedMark(char16_t kana)
{
    return kana >= 0xFF8A && kana <= 0xFF8E; // ﾊ to ﾎ
}

// ｬ, ｭ, ｮ follow a kana of the i row (ｷ, ｼ, ﾁ, ﾆ, ﾋ, ﾐ, ﾘ), or in loanwords
// ﾃ, ﾌ and ｳﾞ.
bool takesSmallY(char16_t kana)
{
    for (char16_t k : {0xFF77, 0xFF7C, 0xFF81, 0xFF86, 0xFF8B, 0xFF90, 0xFF98, 0xFF83, 0xFF8C})
        if (kana == k)
            return true;
    return false;
}

bool isKanji(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) ||
           (u >= 0xF900 && u <= 0xFAFF) || u == 0x3005; // 々
}

} // namespace

bool readsAsHalfWidthKatakana(QStringView text)
{
    char16_t previous = 0;  // the kana before, 0 at the start of a word
    char16_t beforeMark = 0; // the kana that a sound mark followed
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            previous = 0;
            continue;
        }
        if (!isHalfWidth(c))
            return false;
        if (u == VoicedMark || u == SemiVoicedMark) {
            if (previous == 0 || !(u == VoicedMark ? takesVoicedMark(previous)
                                                   : takesSemiVoicedMark(previous)))
                return false;
            beforeMark = previous;
            previous = u;
            continue;
        }
        const bool small = u >= 0xFF67 && u <= 0xFF6F;   // ｧ to ｯ
        const bool wordInside = small || u == 0xFF70 || u == 0xFF9D; // ｰ, ﾝ
        if (wordInside && previous == 0)
            return false;
        if (u >= 0xFF6C && u <= 0xFF6E) { // ｬ, ｭ, ｮ
            const char16_t kana = (previous == VoicedMark || previous == SemiVoicedMark)
                                      ? beforeMark
                                      : previous;
            if (!takesSmallY(kana) && !(kana == 0xFF73 && previous == VoicedMark))
                return false;
        }
        // ｡｢｣､･: only ｢ opens a word; the others follow one.
        if (u <= 0xFF65 && u != 0xFF62 && previous == 0)
            return false;
        previous = isHalfWidthKana(c) ? u : 0;
        if (u == 0xFF62 || u == 0xFF65) // after ｢ or ･ a word begins
            previous = 0;
        if (u == 0xFF61 || u == 0xFF63 || u == 0xFF64) // ｡｣､ end one; a word follows
            previous = 0;
    }
    return true;
}

bool kanjiMakeWords(QStringView text)
{
    UErrorCode error = U_ZERO_ERROR;
    const std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> words(
        ubrk_open(UBRK_WORD, "ja", nullptr, 0, &error), ubrk_close);
    if (U_FAILURE(error))
        return true; // no dictionary: no judgement against the text
    for (qsizetype i = 0; i < text.size();) {
        if (!isKanji(text[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && isKanji(text[end]))
            ++end;
        const QStringView run = text.sliced(i, end - i);
        i = end;
        if (run.size() < 2)
            continue;
        ubrk_setText(words.get(), reinterpret_cast<const UChar *>(run.utf16()), int32_t(run.size()),
                     &error);
        if (U_FAILURE(error))
            return true;
        qsizetype inWords = 0;
        for (int32_t start = ubrk_first(words.get()), next = ubrk_next(words.get());
             next != UBRK_DONE; start = next, next = ubrk_next(words.get())) {
            if (next - start >= 2)
                inWords += next - start;
        }
        if (2 * inWords < run.size())
            return false;
    }
    return true;
}
