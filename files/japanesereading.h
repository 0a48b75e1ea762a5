#pragma once

#include <QStringView>

// Judgements of what a reading of a file's bytes reads as, where the bytes
// are too few for ICU's charset detector, which judges by how often
// characters occur, to be sure. Each way of misreading a Japanese encoding
// shows its own kind of nonsense: EUC-JP read as code page 932 comes out as
// half-width katakana that make no words, among rare kanji; code page 932's
// half-width katakana read as EUC-JP as kanji picked at random, which make
// no words either, and its kana and kanji as control characters; EUC-JP read
// as UTF-8 as Latin, IPA and Greek letters side by side; and any of them read
// in the wrong one as invalid sequences.

// How badly the reading reads as text, in tenths of a point; the reading
// that costs least is the likeliest. invalidSequences is the number of
// invalid sequences that the decoder found. Each U+FFFD of the text, up to
// that number, marks them and costs 10 points, or 4 before a line break and
// at the end,
// where a character that a line or the file was cut in costs one. A control
// character of the range 80 to 9F costs as much as an invalid sequence. What
// people write costs little or nothing: ASCII, kana and the kanji of JIS
// level 1; rarer characters more: kanji of JIS level 2 and beyond, a kanji
// alone between ASCII characters, symbols, letters of other scripts (less in
// words of their own script), half-width katakana (less where they stand as
// katakana words stand), and kanji that make no words where two or more
// stand together. The characters are judged up to the 4,096th beyond ASCII,
// enough to tell any two readings apart; the invalid sequences are counted
// all through. A U+FFFD may stand for several invalid sequences one after the
// other: those that no U+FFFD of their own marks cost 10 points each.
qint64 readingCost(QStringView text, qsizetype invalidSequences);
inline constexpr qint64 InvalidSequenceCost = 100;
inline constexpr qint64 CutOffCost = 40;

// Whether every character outside ASCII is half-width katakana, each where
// katakana can stand: no sound mark after a kana that takes none, no small
// kana, long-vowel mark or ン at the start of a word, no small kana after a
// kana it never follows, no long-vowel mark after ッ, ン or another, no ヲ
// within a word, no kana three times in a row, no punctuation mark where a
// word begins, no ｣ that no ｢ opened.
bool readsAsHalfWidthKatakana(QStringView text);

// How many of the kanji of the text that stand two or more together are in
// no word of two or more characters that ICU's Japanese dictionary knows.
// Kanji picked at random make no words; a single kanji counts for nothing
// either way.
qsizetype kanjiOutsideWords(QStringView text);
