#include "files/japanesereading.h"

#include <QList>
#include <QString>

#include <unicode/ubrk.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <bitset>
#include <memory>
#include <utility>

namespace {

constexpr char16_t FirstHalfWidth = 0xFF61; // ｡
constexpr char16_t LastHalfWidth = 0xFF9F;  // ﾟ
constexpr char16_t VoicedMark = 0xFF9E;     // ﾞ
constexpr char16_t SemiVoicedMark = 0xFF9F; // ﾟ

bool isHalfWidth(char16_t u)
{
    return u >= FirstHalfWidth && u <= LastHalfWidth;
}

// ｦ to ﾝ, with the small kana and the long-vowel mark, and the sound marks.
bool isHalfWidthKana(char16_t u)
{
    return u >= 0xFF66 && u <= LastHalfWidth;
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

// ｧ ｨ ｩ ｪ ｫ make the sounds of loanwords after a kana of the u row (ｳ ｸ ｽ
// ﾂ ﾇ ﾌ ﾑ ﾕ ﾙ, with or without its sound mark); ｨ and ｩ also after ﾃ and ﾄ
// (ﾃｨ, ﾄｩ), ｪ after a kana of the i row (ｼｪ, ﾁｪ, ｲｪ, ｷｪ).
bool takesSmallVowel(char16_t kana, char16_t vowel)
{
    for (char16_t k : {0xFF73, 0xFF78, 0xFF7D, 0xFF82, 0xFF87, 0xFF8C, 0xFF91, 0xFF95, 0xFF99})
        if (kana == k)
            return true;
    if (vowel == 0xFF68 || vowel == 0xFF69)
        return kana == 0xFF83 || kana == 0xFF84;
    if (vowel == 0xFF6A)
        return kana == 0xFF72 || kana == 0xFF77 || kana == 0xFF7C || kana == 0xFF81 ||
               kana == 0xFF86 || kana == 0xFF8B || kana == 0xFF90 || kana == 0xFF98 ||
               kana == 0xFF83;
    return false;
}

bool isKanji(char16_t u)
{
    return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) ||
           (u >= 0xF900 && u <= 0xFAFF) || u == 0x3005; // 々
}

bool isKana(char16_t u)
{
    return (u >= 0x3041 && u <= 0x30FF) || u == 0x30FC;
}

// Kana, kanji, and the punctuation and full-width forms that stand among
// them.
bool isJapanese(char16_t u)
{
    return isKanji(u) || (u >= 0x3000 && u <= 0x30FF) || (u >= 0xFF01 && u <= 0xFFEF);
}

// The kanji of JIS X 0208, by level: level 1 (rows 16 to 47) holds the
// common ones, level 2 (rows 48 to 84) the rarer; read from ICU's EUC-JP
// table once.
struct JisLevels {
    static constexpr char16_t First = 0x4E00;
    std::bitset<0xA000 - First> first;
    std::bitset<0xA000 - First> second;

    JisLevels()
    {
        UErrorCode error = U_ZERO_ERROR;
        const std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(
            ucnv_open("EUC-JP", &error), ucnv_close);
        if (U_FAILURE(error))
            return;
        for (int row = 16; row <= 84; ++row) {
            for (int cell = 1; cell <= 94; ++cell) {
                const char bytes[] = {char(0xA0 + row), char(0xA0 + cell)};
                UChar unit = 0;
                error = U_ZERO_ERROR;
                if (ucnv_toUChars(converter.get(), &unit, 1, bytes, 2, &error) != 1 ||
                    U_FAILURE(error) || unit < First || unit >= 0xA000)
                    continue;
                (row <= 47 ? first : second).set(unit - First);
            }
        }
    }
};

const JisLevels &jisLevels()
{
    static const JisLevels levels;
    return levels;
}

// The costs, in tenths of a point.
constexpr qint64 InvalidCost = InvalidSequenceCost;
constexpr qint64 CutCost = CutOffCost;
constexpr qint64 LevelTwoKanjiCost = 25;
constexpr qint64 OtherKanjiCost = 40;
constexpr qint64 LoneKanjiCost = 5;
constexpr qint64 KanjiOutsideWordCost = 20;
constexpr qint64 HalfWidthWordCost = 5;     // the run, once
constexpr qint64 HalfWidthInWordCost = 6;   // each character of a run that reads as katakana
constexpr qint64 HalfWidthNonsenseCost = 30; // each of one that does not
constexpr qint64 EnclosedCost = 35;         // ①, Ⅰ, ㍉: NEC's row of code page 932
constexpr qint64 SymbolCost = 5;
constexpr qint64 BoxCost = 20;
constexpr qint64 ScriptLetterCost = 20;     // Greek and Cyrillic
constexpr qint64 ScriptWordLetterCost = 10; // in a word of its own script
constexpr qint64 LatinLetterCost = 15;
constexpr qint64 CommonLatinSymbolCost = 5;
constexpr qint64 LatinSymbolCost = 20;
constexpr qint64 LatinExtendedCost = 25;
constexpr qint64 RareLatinCost = 40; // Latin Extended-B, IPA, modifiers, combining marks
constexpr qint64 OtherScriptCost = 30;
constexpr qint64 PrivateUseCost = 50;
constexpr qint64 AstralCost = 20;

constexpr qsizetype JudgedCharacters = 4096;

bool isAsciiLetter(char16_t u)
{
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isLatinLetter(char16_t u)
{
    return isAsciiLetter(u) || (u >= 0xC0 && u <= 0x24F && u != 0xD7 && u != 0xF7);
}

bool isGreek(char16_t u)
{
    return u >= 0x370 && u <= 0x3FF;
}

bool isCyrillic(char16_t u)
{
    return u >= 0x400 && u <= 0x4FF;
}

// The cost of one character outside ASCII, half-width katakana and kanji,
// which are judged with their neighbours.
qint64 characterCost(char16_t u, char16_t before, char16_t after)
{
    if (u >= 0x80 && u <= 0x9F)
        return InvalidCost;
    if (u >= 0xC0 && u <= 0xFF && u != 0xD7 && u != 0xF7) { // Latin-1's letters
        const auto printable = [](char16_t c) { return c > 0x20 && c < 0x7F; };
        if (isLatinLetter(before) || isLatinLetter(after) || printable(before) || printable(after))
            return 0;
        return before == u' ' || after == u' ' ? SymbolCost : LatinLetterCost;
    }
    if (u >= 0xA0 && u <= 0xFF) {
        // A symbol common in Latin text, beside the text it marks.
        const bool beside = (before > 0 && before < 0x80) || (after > 0 && after < 0x80);
        for (char16_t common : {0xA9, 0xAE, 0xB0, 0xB1, 0xD7, 0xF7, 0xB7, 0xAB, 0xBB, 0xA5, 0xA3,
                                0xA2, 0xA7, 0xB6, 0xB5, 0xA0})
            if (u == common && beside)
                return CommonLatinSymbolCost;
        return LatinSymbolCost;
    }
    if (u >= 0x100 && u <= 0x17F)
        return isLatinLetter(before) || isLatinLetter(after) ? SymbolCost : LatinExtendedCost;
    if (u >= 0x180 && u <= 0x36F)
        return RareLatinCost;
    if (isGreek(u))
        return isGreek(before) || isGreek(after) ? ScriptWordLetterCost : ScriptLetterCost;
    if (isCyrillic(u))
        return isCyrillic(before) || isCyrillic(after) ? ScriptWordLetterCost : ScriptLetterCost;
    if (u < 0x2000)
        return OtherScriptCost;
    if ((u >= 0x2150 && u <= 0x218F) || (u >= 0x2460 && u <= 0x24FF) ||
        (u >= 0x3200 && u <= 0x33FF))
        return EnclosedCost;
    if (u >= 0x2500 && u <= 0x257F)
        return BoxCost;
    if (u < 0x2E00)
        return SymbolCost;
    if (isJapanese(u))
        return 0;
    if (u >= 0xE000 && u <= 0xF8FF)
        return PrivateUseCost;
    if (QChar::isSurrogate(u))
        return AstralCost / 2; // each of the pair
    return OtherScriptCost;
}

bool isLineEnd(QStringView text, qsizetype i)
{
    return i == text.size() || text[i] == u'\r' || text[i] == u'\n';
}

} // namespace

qint64 readingCost(QStringView text, qsizetype invalidSequences)
{
    qint64 cost = 0;
    // Invalid sequences, all through; a U+FFFD beyond their number is one of
    // the text's own characters.
    qsizetype marks = 0;
    for (qsizetype i = text.indexOf(QChar::ReplacementCharacter); i >= 0;
         i = text.indexOf(QChar::ReplacementCharacter, i + 1)) {
        if (marks++ < invalidSequences)
            cost += isLineEnd(text, i + 1) ? CutCost : InvalidCost;
        else
            cost += OtherScriptCost;
    }
    cost += std::max<qsizetype>(0, invalidSequences - marks) * InvalidCost;

    // The characters, up to the judged ones.
    const JisLevels &levels = jisLevels();
    qsizetype judged = 0;
    qsizetype i = 0;
    const auto at = [text](qsizetype k) -> char16_t {
        return k >= 0 && k < text.size() ? text[k].unicode() : 0;
    };
    for (; i < text.size() && judged < JudgedCharacters; ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80 || u == QChar::ReplacementCharacter)
            continue;
        ++judged;
        if (isHalfWidth(u)) {
            qsizetype end = i;
            while (end < text.size() && isHalfWidth(text[end].unicode()))
                ++end;
            const qsizetype length = end - i;
            const QStringView run = text.sliced(i, length);
            // A kana alone is a word only where it is all the text: beside
            // other characters it is one of EUC-JP's cut in two, or a kanji's
            // byte. Punctuation alone is no word either.
            const bool alone = length == 1 && text.trimmed().size() > 1;
            const bool punctuation = std::all_of(run.begin(), run.end(), [](QChar c) {
                return c.unicode() <= 0xFF65;
            });
            cost += readsAsHalfWidthKatakana(run) && !alone && !punctuation
                        ? HalfWidthWordCost + length * HalfWidthInWordCost
                        : length * HalfWidthNonsenseCost;
            judged += length - 1;
            i = end - 1;
        } else if (isKanji(u)) {
            if (u >= JisLevels::First && u < 0xA000) {
                if (levels.second.test(u - JisLevels::First))
                    cost += LevelTwoKanjiCost;
                else if (!levels.first.test(u - JisLevels::First))
                    cost += OtherKanjiCost;
            } else if (u != 0x3005) {
                cost += OtherKanjiCost;
            }
            if (!isJapanese(at(i - 1)) && !isJapanese(at(i + 1)))
                cost += LoneKanjiCost;
        } else {
            cost += characterCost(u, at(i - 1), at(i + 1));
        }
    }
    return cost + KanjiOutsideWordCost * kanjiOutsideWords(text.first(i));
}

bool readsAsHalfWidthKatakana(QStringView text)
{
    char16_t previous = 0;  // the kana before, 0 at the start of a word
    char16_t beforeMark = 0; // the kana that a sound mark followed
    bool opened = false;     // a ｢ that no ｣ has closed yet
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            previous = 0;
            continue;
        }
        // Three of one kana in a row, and ｦ within a word, are no katakana.
        if (i >= 2 && u == text[i - 1].unicode() && u == text[i - 2].unicode() && u != 0xFF70)
            return false;
        if (u == 0xFF66 && i + 1 < text.size() && isHalfWidthKana(text[i + 1].unicode()))
            return false;
        if (!isHalfWidth(u))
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
        const char16_t kana =
            (previous == VoicedMark || previous == SemiVoicedMark) ? beforeMark : previous;
        if (u >= 0xFF6C && u <= 0xFF6E) { // ｬ, ｭ, ｮ
            if (!takesSmallY(kana) && !(kana == 0xFF73 && previous == VoicedMark))
                return false;
        }
        if (u >= 0xFF67 && u <= 0xFF6B && !takesSmallVowel(kana, u)) // ｧ to ｫ
            return false;
        // ｰ follows a sounded kana, not ｯ, ﾝ or another ｰ.
        if (u == 0xFF70 && (previous == 0xFF6F || previous == 0xFF9D || previous == 0xFF70))
            return false;
        if (u == 0xFF62)
            opened = true;
        if (u == 0xFF63 && !std::exchange(opened, false))
            return false;
        // ｡｢｣､･: only ｢ opens a word; the others follow one.
        if (u <= 0xFF65 && u != 0xFF62 && previous == 0)
            return false;
        previous = isHalfWidthKana(u) ? u : 0;
        if (u == 0xFF62 || u == 0xFF65) // after ｢ or ･ a word begins
            previous = 0;
        if (u == 0xFF61 || u == 0xFF63 || u == 0xFF64) // ｡｣､ end one; a word follows
            previous = 0;
    }
    return true;
}

qsizetype kanjiOutsideWords(QStringView text)
{
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> words(nullptr, ubrk_close);
    qsizetype outside = 0;
    for (qsizetype i = 0; i < text.size();) {
        // A stretch of kana and kanji, the words of which the dictionary finds.
        if (!isKanji(text[i].unicode()) && !isKana(text[i].unicode())) {
            ++i;
            continue;
        }
        qsizetype end = i;
        bool together = false; // two kanji or more side by side
        for (; end < text.size() && (isKanji(text[end].unicode()) || isKana(text[end].unicode()));
             ++end)
            together = together ||
                       (end > i && isKanji(text[end].unicode()) && isKanji(text[end - 1].unicode()));
        const QStringView stretch = text.sliced(i, end - i);
        i = end;
        if (!together)
            continue;
        if (!words) {
            words.reset(ubrk_open(UBRK_WORD, "ja", nullptr, 0, &error));
            if (U_FAILURE(error))
                return 0; // no dictionary: no judgement against the text
        }
        ubrk_setText(words.get(), reinterpret_cast<const UChar *>(stretch.utf16()),
                     int32_t(stretch.size()), &error);
        if (U_FAILURE(error))
            return 0;
        QList<bool> inWord(stretch.size(), false);
        for (int32_t start = ubrk_first(words.get()), next = ubrk_next(words.get());
             next != UBRK_DONE; start = next, next = ubrk_next(words.get())) {
            if (next - start >= 2)
                std::fill(inWord.begin() + start, inWord.begin() + next, true);
        }
        for (qsizetype k = 0; k < stretch.size(); ++k) {
            const bool kanji = isKanji(stretch[k].unicode());
            const bool beside = (k > 0 && isKanji(stretch[k - 1].unicode())) ||
                                (k + 1 < stretch.size() && isKanji(stretch[k + 1].unicode()));
            outside += kanji && beside && !inWord[k];
        }
    }
    return outside;
}
