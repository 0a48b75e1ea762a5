#include "gradient/gradient.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace {

// A source whose span reaches this is refused: more than 200 units.
constexpr qsizetype SpanLimit = MaxUnits;

constexpr QStringView FontTag = u"<font color=#";
constexpr QStringView CharacterTail = u"</font>";
constexpr QStringView LineTail = u"</font><br>\r\n";
// A unit's markup beyond its contents: the font tag, six digits, '>' and the tail.
constexpr qsizetype CharacterFrame = FontTag.size() + 6 + 1 + CharacterTail.size();
constexpr qsizetype LineFrame = FontTag.size() + 6 + 1 + LineTail.size();

bool isLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// Rounds to the nearest integer, halves to the even neighbour (0.5 to 0, 1.5 to
// 2): the default floating-point rounding mode does exactly that.
int roundHalfEven(double value)
{
    return int(std::nearbyint(value));
}

// The characters of a per-character conversion, one at a time from the first:
// extended grapheme clusters as ICU finds them, so that a flag, an emoji
// sequence or a letter with its marks is one character; CR and LF each alone.
// ICU reads the source's own buffer and finds each cluster only when it is
// asked for, so counting that stops early never reads the rest of a long text.
class Characters
{
public:
    explicit Characters(QStringView source)
        : m_source(source)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_text.reset(utext_openUChars(nullptr, source.utf16(), source.size(), &status));
        m_clusters.reset(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_SUCCESS(status))
            m_clusters->setText(m_text.get(), status);
        // Only running out of memory gets here, as it would in any allocation.
        if (U_FAILURE(status))
            qFatal("Cannot find the characters of the source: %s", u_errorName(status));
    }

    // The next character; empty after the last.
    QStringView next()
    {
        if (m_pos == m_source.size())
            return {};
        if (m_pos == m_clusterEnd)
            m_clusterEnd = m_clusters->next();
        // ICU keeps CR LF together as one cluster; here they are two characters.
        const qsizetype end = isLineBreak(m_source[m_pos]) ? m_pos + 1 : m_clusterEnd;
        const QStringView character = m_source.sliced(m_pos, end - m_pos);
        m_pos = end;
        return character;
    }

private:
    struct CloseText {
        void operator()(UText *text) const { utext_close(text); }
    };

    QStringView m_source;
    std::unique_ptr<UText, CloseText> m_text;
    std::unique_ptr<icu::BreakIterator> m_clusters;
    qsizetype m_pos = 0;
    qsizetype m_clusterEnd = 0;
};

// Counting per character: one less than the number of characters other than CR
// and LF. Counting stops at the first character beyond the limit.
qsizetype characterSpan(QStringView source)
{
    return countCharacters(source, SpanLimit + 1) - 1;
}

// Counting per line: one less than the number of lines, and never below 1. Every
// LF ends a line; a last line without one counts only when the source ends in a
// character other than CR or LF. Counting stops at the first LF beyond the limit.
qsizetype lineSpan(QStringView source)
{
    qsizetype counter = -1;
    for (qsizetype lf = source.indexOf(u'\n'); lf >= 0 && counter < SpanLimit;
         lf = source.indexOf(u'\n', lf + 1))
        ++counter;
    if (!source.isEmpty() && !isLineBreak(source.back()))
        ++counter;
    return std::max<qsizetype>(counter, 1);
}

// The highest position of the walk, the one that carries colour 2. A fold-back
// of -1 would divide by zero; as it does not fold the walk, it divides like no
// fold-back. A top position below 1 (a single character, or two with fold-back)
// leaves no room for a walk; raised to 1, such units take colour 1, then colour 2.
int topPosition(qsizetype span, int foldBack, int stepCount)
{
    const int divisor = foldBack + 1 == 0 ? 1 : foldBack + 1;
    int top = roundHalfEven(double(span) / double(divisor));
    if (stepCount >= 2)
        top = stepCount - 1;
    return std::max(top, 1);
}

// The colours from colour 1 at position 0 to colour 2 at the top position, in
// steps held in single precision, as the program has always computed them.
class Gradient
{
public:
    Gradient(const int (&colour1)[3], const int (&colour2)[3], int top)
    {
        for (int i = 0; i < 3; ++i) {
            m_start[i] = colour1[i];
            m_increment[i] = float(double(colour2[i] - colour1[i]) / double(top));
        }
    }

    // Appends the colour of a position as six upper-case hexadecimal digits, RRGGBB.
    void appendColourText(QString &markup, int position) const
    {
        static constexpr char16_t Digits[] = u"0123456789ABCDEF";
        for (int i = 0; i < 3; ++i) {
            const int value = std::clamp(
                roundHalfEven(m_start[i] + double(position) * double(m_increment[i])), 0, 255);
            markup += QChar(Digits[value / 16]);
            markup += QChar(Digits[value % 16]);
        }
    }

private:
    int m_start[3];
    float m_increment[3];
};

// The place of the next unit in the gradient: 0, 1, ..., top, then 0 again, or
// with fold-back back down to 0 and up again, each turning point used once.
struct Walk {
    int top;
    bool foldBack;
    int position = 0;
    int direction = 1;

    void advance()
    {
        position += direction;
        if (position == -1) {
            direction = 1;
            position = 1;
        }
        if (position == top + 1) {
            if (foldBack) {
                direction = -1;
                position -= 2;
            } else {
                position = 0;
            }
        }
    }
};

// Emits a unit: the font element in the colour of the walk's position around
// the contents, then the walk moves on. The contents go in without their CRs: a
// line unit drops the CRs of its line, and a character unit never holds one.
void emitUnit(QString &markup, const Gradient &gradient, Walk &walk, QStringView contents,
              QStringView tail)
{
    markup += FontTag;
    gradient.appendColourText(markup, walk.position);
    markup += u'>';
    for (QStringView piece : contents.tokenize(u'\r'))
        markup += piece;
    markup += tail;
    walk.advance();
}

QString characterMarkup(QStringView source, qsizetype span, const Gradient &gradient, Walk walk)
{
    QString markup;
    // Room for every unit's frame, and for every code unit growing to four, as a CR does.
    markup.reserve(4 * source.size() + (span + 1) * CharacterFrame);
    Characters characters(source);
    for (QStringView c = characters.next(); !c.isEmpty(); c = characters.next()) {
        if (c.front() == u'\n')
            markup += u"\r\n";
        else if (c.front() == u'\r')
            markup += u"<br>";
        else
            emitUnit(markup, gradient, walk, c, CharacterTail);
    }
    return markup;
}

// Every LF ends a line unit. What follows the last LF is a last line unless it
// holds nothing but CRs.
QString lineMarkup(QStringView source, qsizetype span, const Gradient &gradient, Walk walk)
{
    QString markup;
    // The lines are at most the LFs and one more: span + 2.
    markup.reserve(source.size() + (span + 2) * LineFrame);
    qsizetype start = 0;
    for (qsizetype lf = source.indexOf(u'\n'); lf >= 0; lf = source.indexOf(u'\n', start)) {
        emitUnit(markup, gradient, walk, source.sliced(start, lf - start), LineTail);
        start = lf + 1;
    }
    const QStringView last = source.sliced(start);
    if (last.count(u'\r') < last.size())
        emitUnit(markup, gradient, walk, last, LineTail);
    return markup;
}

} // namespace

qsizetype countCharacters(QStringView source, qsizetype atMost)
{
    // ICU reads at most 2^31 - 1 code units; a longer source counts as many
    // as it is asked about, unread.
    if (source.size() > std::numeric_limits<int32_t>::max())
        return atMost;
    qsizetype count = 0;
    Characters characters(source);
    for (QStringView c = characters.next(); !c.isEmpty() && count < atMost; c = characters.next()) {
        if (!isLineBreak(c.front()))
            ++count;
    }
    return count;
}

GradientMarkup GenerateGradientMarkup(QStringView source, qint16 color1Red, qint16 color1Green,
                                      qint16 color1Blue, qint16 color2Red, qint16 color2Green,
                                      qint16 color2Blue, qint16 foldBack, qint16 stepCount,
                                      qint16 perLine)
{
    const bool lines = perLine != 0;

    // Count, and refuse more than 200 units.
    const qsizetype span = lines ? lineSpan(source) : characterSpan(source);
    if (span >= SpanLimit)
        return overflowMarkup();

    // The top position and the steps of the colours.
    const int top = topPosition(span, foldBack, stepCount);
    const Gradient gradient({color1Red, color1Green, color1Blue},
                            {color2Red, color2Green, color2Blue}, top);

    // Walk the units and write their markup.
    const Walk walk{top, foldBack == 1};
    QString markup = lines ? lineMarkup(source, span, gradient, walk)
                           : characterMarkup(source, span, gradient, walk);
    return {markup, false, 0};
}
