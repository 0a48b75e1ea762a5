#pragma once

#include <QStringView>

#include <memory>
#include <stdexcept>

// The characters of a text, one at a time from the first, as a reader sees
// them: extended grapheme clusters as ICU finds them, so that a flag, an
// emoji sequence or a letter with its marks is one character; CR and LF each
// alone. ICU reads the text's own buffer and finds each cluster only when it
// is asked for, so a walk that stops early never reads the rest of a long
// text. The text must outlive the walk.
//
// ICU may fail to begin a walk: when it runs short of memory the walk throws
// std::bad_alloc, as every allocation of the program does, for the command
// to tell 「メモリが足りません」; for a text that it cannot read (longer than
// its 2^31 - 1 units) it throws CharactersUnavailable.
class Characters
{
public:
    explicit Characters(QStringView text);
    ~Characters();
    Characters(const Characters &) = delete;
    Characters &operator=(const Characters &) = delete;

    // The next character; empty after the last.
    QStringView next();

private:
    struct Clusters;

    QStringView m_text;
    std::unique_ptr<Clusters> m_clusters;
    qsizetype m_pos = 0;
    qsizetype m_clusterEnd = 0;
};

// What a walk throws when ICU cannot find a text's characters for any reason
// but memory running short.
class CharactersUnavailable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
