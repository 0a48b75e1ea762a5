#pragma once

#include <QStringView>

// Judgements of a short text that two Japanese encodings both read without a
// fault, where the charset detector, which judges by how often characters
// occur, has too few of them to be sure. EUC-JP read as code page 932 comes
// out as half-width katakana and symbols; code page 932's half-width
// katakana read as EUC-JP come out as kanji picked at random.

// Whether every character outside ASCII is half-width katakana, each where
// katakana can stand: no sound mark after a kana that takes none, no small
// kana, long-vowel mark or ン at the start of a word, no punctuation mark
// where a word begins.
bool readsAsHalfWidthKatakana(QStringView text);

// Whether the kanji of the text make words: in every run of two or more, at
// least half of them are in words of two or more that ICU's Japanese
// dictionary knows. Kanji picked at random make no words; a single kanji
// counts for nothing either way.
bool kanjiMakeWords(QStringView text);
