/*
 * Walks a text by grapheme clusters through an ICU break iterator, asking it for a new boundary
 * only when the last cluster is used up.
 */
#include "gradient/characters.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <new>
#include <string>

struct Characters::Clusters {
    struct CloseText {
        void operator()(UText *text) const { utext_close(text); }
    };
    std::unique_ptr<UText, CloseText> text;
    std::unique_ptr<icu::BreakIterator> iterator;
};

Characters::Characters(QStringView text)
    : m_text(text)
    , m_clusters(std::make_unique<Clusters>())
{
    // ICU calls do nothing once the status holds a failure, so one check after them is enough.
    UErrorCode status = U_ZERO_ERROR;
    m_clusters->text.reset(utext_openUChars(nullptr, text.utf16(), text.size(), &status));
    m_clusters->iterator.reset(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status))
        m_clusters->iterator->setText(m_clusters->text.get(), status);
    if (status == U_MEMORY_ALLOCATION_ERROR)
        throw std::bad_alloc();
    if (U_FAILURE(status))
        throw CharactersUnavailable(std::string("ICU cannot find the characters of the text: ") +
                                    u_errorName(status));
}

// Defined here, where Clusters is complete, as its unique_ptr requires.
Characters::~Characters() = default;

QStringView Characters::next()
{
    if (m_pos == m_text.size())
        return {};
    if (m_pos == m_clusterEnd)
        m_clusterEnd = m_clusters->iterator->next();
    // ICU keeps CR LF together as one cluster; here they are two characters.
    const QChar first = m_text[m_pos];
    // For CR LF at 0 the cluster ends at 2: the first call returns the CR, and the second returns
    // the LF without asking ICU again.
    const qsizetype end = first == u'\r' || first == u'\n' ? m_pos + 1 : m_clusterEnd;
    const QStringView character = m_text.sliced(m_pos, end - m_pos);
    m_pos = end;
    return character;
}
