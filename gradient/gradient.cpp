#include "gradient/gradient.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// A source whose span reaches this is refused: more than 200 units.
constexpr qsizetype SpanLimit = 200;

// Code units segmented at once; a window grows only while one grapheme cluster fills it.
constexpr qsizetype InitialWindow = 1024;

// The frame of every unit: the font tag, six hexadecimal digits, '>', the contents, the tail.
constexpr QStringView FontTag = u"<font color=#";
constexpr qsizetype ColourDigits = 6;
constexpr QStringView CharacterTail = u"</font>";
constexpr QStringView LineTail = u"</font><br>\r\n";
// What a per-character conversion writes for CR and for LF.
constexpr QStringView CrMarkup = u"<br>";
constexpr QStringView LfMarkup = u"\r\n";

constexpr qsizetype frameSize(QStringView tail)
{
    return FontTag.size() + ColourDigits + 1 + tail.size();
}

bool isLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// The place of the first CR or LF from pos on, or end when there is none.
// Eight code units at a time where the processor allows it: lines are long
// and line breaks few.
qsizetype findLineBreak(const char16_t *text, qsizetype pos, qsizetype end)
{
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi16(u'\r');
    const __m128i lf = _mm_set1_epi16(u'\n');
    for (; end - pos >= 8; pos += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + pos));
        const unsigned found = unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi16(units, cr), _mm_cmpeq_epi16(units, lf))));
        if (found != 0)
            return pos + std::countr_zero(found) / 2;
    }
#endif
    for (; pos < end; ++pos) {
        if (text[pos] == u'\r' || text[pos] == u'\n')
            return pos;
    }
    return end;
}

// Characters of grapheme break class Other whose scripts have no segmentation
// rules of their own (Latin, Common, Han, Hiragana, Katakana): between two of
// them there is always a boundary, so a text made of them alone is a unit per
// code unit, which is what the segmentation would find at many times the cost.
// Left out on purpose, because they join the character before them: the
// combining sound marks U+3099 and U+309A, the half-width ones U+FF9E and
// U+FF9F, the ideographic tone marks U+302A to U+302F.
bool standsAlone(char16_t c)
{
    // Written without branches, so that a text of mixed scripts costs no
    // mispredictions and a window is checked in a loop the compiler vectorises.
    const auto within = [c](char16_t first, char16_t last) -> unsigned {
        return char16_t(c - first) <= char16_t(last - first);
    };
    return (within(0x0020, 0x007E)   // printable ASCII
            | within(0x3000, 0x3029) // ideographic space, punctuation, brackets, iteration marks
            | within(0x3041, 0x3096) // hiragana
            | within(0x309B, 0x30FF) // spacing sound marks, katakana
            | within(0x4E00, 0x9FFF) // CJK unified ideographs
            | within(0xFF01, 0xFF9D) // full-width ASCII, half-width punctuation and katakana
            | (within(0xFFE0, 0xFFEE) & unsigned(c != 0xFFE7))) // full-width and half-width signs
           != 0;
}

bool allStandAlone(const char16_t *first, const char16_t *last)
{
    char16_t others = 0; // in 16-bit lanes; any bit set tells of one
    for (; first != last; ++first)
        others |= char16_t(!standsAlone(*first));
    return others == 0;
}

// Finds the extended grapheme clusters of a text a window at a time, so that a
// caller that stops early (a refused source) never pays for the rest of a long
// text. CR and LF are no part of any cluster; the caller steps over them.
class ClusterFinder
{
public:
    explicit ClusterFinder(QStringView text)
        : m_text(text)
    {}

    // Segments the window from pos, a cluster boundary other than CR or LF.
    // Afterwards either every code unit from pos up to singlesEnd() is a cluster
    // of its own, or, when singlesEnd() is pos, ends() lists where clusters end.
    void segment(qsizetype pos);

    qsizetype singlesEnd() const { return m_singlesEnd; }
    const std::vector<qsizetype> &ends() const { return m_ends; }

private:
    QStringView m_text;
    qsizetype m_singlesEnd = 0;
    std::vector<qsizetype> m_ends;
};

// Grapheme boundaries depend only on what lies before them and on the character
// right after, so every boundary inside the window is the one the whole text
// would give; only the window's own end is not, unless it is a real boundary.
void ClusterFinder::segment(qsizetype pos)
{
    m_ends.clear();
    m_singlesEnd = pos;
    const qsizetype size = m_text.size();
    for (qsizetype window = InitialWindow;; window *= 2) {
        qsizetype end = window >= size - pos ? size : pos + window;
        // A surrogate pair cut in two would read as two broken characters.
        if (end < size && m_text[end - 1].isHighSurrogate() && m_text[end].isLowSurrogate())
            ++end;
        // CR and LF always stand between clusters, so a window that reaches one ends there.
        const qsizetype lineBreak = findLineBreak(m_text.utf16(), pos, end);
        const bool endIsBoundary = lineBreak != end || end == size;
        end = lineBreak;

        // The segmentation sees the window alone, so in a window made only of
        // such characters it finds a boundary after each of them.
        if (allStandAlone(m_text.utf16() + pos, m_text.utf16() + end)) {
            m_singlesEnd = endIsBoundary ? end : end - 1;
            if (m_singlesEnd > pos)
                return;
            continue;
        }

        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_text.sliced(pos, end - pos));
        for (qsizetype b = finder.toNextBoundary(); b > 0; b = finder.toNextBoundary()) {
            if (pos + b == end && !endIsBoundary)
                break;
            // Qt's rules for Indic, Thai and Tibetan text break between every code
            // unit that follows it, even inside a surrogate pair: an emoji after a
            // Hindi word would be cut in two broken halves.
            if (pos + b < size && m_text[pos + b - 1].isHighSurrogate() &&
                m_text[pos + b].isLowSurrogate())
                continue;
            m_ends.push_back(pos + b);
        }
        if (!m_ends.empty())
            return;
    }
}

// The units of a per-character conversion: CR and LF alone, everything else as
// whole extended grapheme clusters, so that an emoji sequence, a flag or a
// letter with its combining marks takes one colour step. Found once and kept
// for writing, as runs of units with nothing but CR and LF between them.
// Counting stops once the source is sure to be refused.
struct CharacterUnits {
    // Code units from start to end, each a unit of its own, or together one cluster.
    struct Run {
        qsizetype start;
        qsizetype end;
        bool singles;
    };

    // Every run holds a unit at least.
    std::array<Run, SpanLimit + 1> runs;
    qsizetype runCount = 0;
    qsizetype count = 0; // units other than CR and LF
    // The line breaks, known when the whole source was counted.
    qsizetype crCount = 0;
    qsizetype lfCount = 0;

    explicit CharacterUnits(QStringView source)
    {
        constexpr qsizetype CountLimit = SpanLimit + 1;
        ClusterFinder clusters(source);
        qsizetype pos = 0;
        while (pos < source.size()) {
            if (source[pos] == u'\n') {
                ++lfCount;
                ++pos;
                continue;
            }
            if (source[pos] == u'\r') {
                ++crCount;
                ++pos;
                continue;
            }
            clusters.segment(pos);
            if (clusters.singlesEnd() > pos) {
                const qsizetype end = std::min(clusters.singlesEnd(), pos + CountLimit - count);
                runs[runCount++] = {pos, end, true};
                count += end - pos;
                pos = end;
            } else {
                for (qsizetype end : clusters.ends()) {
                    runs[runCount++] = {pos, end, false};
                    pos = end;
                    if (++count == CountLimit)
                        break;
                }
            }
            if (count == CountLimit)
                return;
        }
    }

    // One less than the number of units other than CR and LF.
    qsizetype span() const { return count - 1; }
};

// Counts a per-line conversion: the span, one less than the number of lines and
// never below 1, the line breaks, and where the lines end. Every LF ends a line,
// and so does the end of the source when something other than CR is left
// before it. Stops once the source is sure to be refused.
struct LineCounts {
    qsizetype span = 0;
    qsizetype crCount = 0;
    qsizetype lfCount = 0;
    // Where the LFs stand; room for a block of sixteen beyond the limit.
    std::array<qsizetype, SpanLimit + 17> lfs;
    // Known when the whole source was counted: where the part after the last LF
    // starts, whether it makes a line, the lines in all, and whether every CR
    // stands right before an LF, where it is dropped as the line ends.
    qsizetype lastLineStart = 0;
    bool lastLine = false;
    qsizetype lines = 0;
    bool crOnlyBeforeLf = false;

    explicit LineCounts(QStringView source)
    {
        const char16_t *text = source.utf16();
        const qsizetype size = source.size();
        if (!count(text, size)) {
            span = SpanLimit;
            return;
        }
        qsizetype lineCounter = lfCount - 1;
        if (size > 0 && !isLineBreak(text[size - 1]))
            ++lineCounter;
        span = std::max<qsizetype>(lineCounter, 1);

        lastLineStart = lfCount > 0 ? lfs[lfCount - 1] + 1 : 0;
        lastLine =
            std::any_of(text + lastLineStart, text + size, [](char16_t c) { return c != u'\r'; });
        lines = lfCount + (lastLine ? 1 : 0);
        qsizetype crBeforeLf = 0;
        for (qsizetype i = 0; i < lfCount; ++i)
            crBeforeLf += lfs[i] > 0 && text[lfs[i] - 1] == u'\r';
        crOnlyBeforeLf = crBeforeLf == crCount;
    }

private:
    // Counts the CRs and notes the LFs; false as soon as there are too many LFs.
    // The counts are kept in locals, which the compiler keeps in registers: a
    // count in the object could be reached by the stores into lfs.
    bool count(const char16_t *text, qsizetype size)
    {
        qsizetype *noted = lfs.data();
        qsizetype lfsFound = 0;
        qsizetype crsFound = 0;
        qsizetype pos = 0;
        const auto done = [&](bool accepted) {
            lfCount = lfsFound;
            crCount = crsFound;
            return accepted;
        };
#ifdef __SSE2__
        // Sixteen code units at a time. The CRs are counted in 16-bit lanes, added
        // up before they could overflow; the first two LFs of the sixteen are
        // noted without a branch, any more in a loop.
        const __m128i cr = _mm_set1_epi16(u'\r');
        const __m128i lf = _mm_set1_epi16(u'\n');
        while (size - pos >= 16) {
            const qsizetype blockEnd = pos + std::min<qsizetype>(size - pos, 1 << 16) / 16 * 16;
            __m128i crLanes = _mm_setzero_si128();
            for (; pos < blockEnd; pos += 16) {
                const auto *units = reinterpret_cast<const __m128i *>(text + pos);
                const __m128i first = _mm_loadu_si128(units);
                const __m128i second = _mm_loadu_si128(units + 1);
                crLanes = _mm_sub_epi16(crLanes, _mm_cmpeq_epi16(first, cr));
                crLanes = _mm_sub_epi16(crLanes, _mm_cmpeq_epi16(second, cr));
                unsigned found = unsigned(_mm_movemask_epi8(
                    _mm_packs_epi16(_mm_cmpeq_epi16(first, lf), _mm_cmpeq_epi16(second, lf))));
                for (int i = 0; i < 2; ++i) {
                    noted[lfsFound] = pos + std::countr_zero(found | 0x10000);
                    lfsFound += found != 0;
                    found &= found - 1;
                }
                for (; found != 0; found &= found - 1)
                    noted[lfsFound++] = pos + std::countr_zero(found);
                if (lfsFound > SpanLimit)
                    return done(false);
            }
            alignas(16) quint16 lanes[8];
            _mm_store_si128(reinterpret_cast<__m128i *>(lanes), crLanes);
            for (quint16 lane : lanes)
                crsFound += lane;
        }
#endif
        for (; pos < size; ++pos) {
            if (text[pos] == u'\r') {
                ++crsFound;
            } else if (text[pos] == u'\n') {
                noted[lfsFound++] = pos;
                if (lfsFound > SpanLimit)
                    return done(false);
            }
        }
        return done(true);
    }
};

// The most units an accepted source has: per line, 200 LFs and a last line
// after them that the count misses when it ends in CR.
constexpr qsizetype UnitLimit = SpanLimit + 1;

// The colours of the walk's positions from colour 1 to colour 2, worked out at
// once for every position that the units reach: the walk never goes past the
// top nor past the number of units.
class Gradient
{
public:
    Gradient(const int (&starts)[3], const int (&ends)[3], int top, qsizetype units)
    {
        Q_ASSERT(units <= UnitLimit);
        const int positions = int(std::min<qsizetype>(top, units - 1)) + 1;
        for (int i = 0; i < 3; ++i) {
            const float increment = float(double(ends[i] - starts[i]) / double(top));
            componentBytes(starts[i], increment, positions, m_bytes[i].data());
        }
    }

    // Writes the colour of a position as six upper-case hexadecimal digits, then
    // '>' and `next`, eight code units in two 8-byte stores where the byte order
    // allows it; returns the place after the '>'.
    QChar *writeColour(QChar *out, int position, char16_t next) const
    {
        const quint32 red = HexDigits[m_bytes[0][position]];
        const quint32 green = HexDigits[m_bytes[1][position]];
        const quint32 blue = HexDigits[m_bytes[2][position]];
        if constexpr (std::endian::native == std::endian::little) {
            const quint64 first = red | quint64(green) << 32;
            const quint64 second = blue | quint64(u'>') << 32 | quint64(next) << 48;
            std::memcpy(static_cast<void *>(out), &first, sizeof first);
            std::memcpy(static_cast<void *>(out + 4), &second, sizeof second);
        } else {
            QChar *digit = out;
            for (quint32 pair : {red, green, blue}) {
                *digit++ = QChar(char16_t(pair));
                *digit++ = QChar(char16_t(pair >> 16));
            }
            digit[0] = u'>';
            digit[1] = next;
        }
        return out + ColourDigits + 1;
    }

private:
    // The two digits of each byte, the first in the low half.
    static constexpr std::array<quint32, 256> HexDigits = [] {
        constexpr char16_t Digits[] = u"0123456789ABCDEF";
        std::array<quint32, 256> pairs{};
        for (unsigned byte = 0; byte < 256; ++byte)
            pairs[byte] = Digits[byte >> 4] | quint32(Digits[byte & 15]) << 16;
        return pairs;
    }();

    // Room for the positions rounded up to a multiple of four.
    static constexpr qsizetype BytesRoom = (UnitLimit + 3) / 4 * 4;

    // The component at each position, rounded like std::nearbyint (in the
    // current rounding mode) and held within 0..255.
    static void componentBytes(int start, float increment, int positions, quint8 *bytes)
    {
#ifdef __SSE2__
        // Four positions at a time: the conversion to int rounds in the current
        // mode as std::nearbyint does, and the saturating packs hold the result
        // within 0..255. The values stay well inside an int: position times
        // increment stays within four times the difference of the colours, even
        // on the positions past the last that fill up the four.
        const __m128d startValue = _mm_set1_pd(double(start));
        const __m128d step = _mm_set1_pd(double(increment));
        const __m128d four = _mm_set1_pd(4);
        __m128d low = _mm_set_pd(1, 0);
        __m128d high = _mm_set_pd(3, 2);
        for (int position = 0; position < positions; position += 4) {
            const __m128i lowInts = _mm_cvtpd_epi32(_mm_add_pd(startValue, _mm_mul_pd(low, step)));
            const __m128i highInts =
                _mm_cvtpd_epi32(_mm_add_pd(startValue, _mm_mul_pd(high, step)));
            const __m128i words =
                _mm_packs_epi32(_mm_unpacklo_epi64(lowInts, highInts), _mm_setzero_si128());
            const int four_bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
            std::memcpy(bytes + position, &four_bytes, sizeof four_bytes);
            low = _mm_add_pd(low, four);
            high = _mm_add_pd(high, four);
        }
#else
        for (int position = 0; position < positions; ++position) {
            double value = std::nearbyint(double(start) + double(position) * double(increment));
            if (value >= 256)
                value = 255;
            if (value < 0)
                value = 0;
            bytes[position] = quint8(value);
        }
#endif
    }

    std::array<quint8, BytesRoom> m_bytes[3];
};

// The place of the next unit in the gradient: a saw-tooth from 0 to the top
// position, or a triangle when it folds back.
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

// The markup is written straight into a string made to its exact size
// beforehand; each of these writes at a place and returns the place after what
// it wrote. The place is passed by value so that the compiler keeps it in a
// register: a pointer kept in an object that the copies might reach would be
// stored and loaded again around every copy.
QChar *put(QChar *out, QStringView piece)
{
    if (piece.size() == 1) {
        *out = piece.front();
        return out + 1;
    }
    std::memcpy(static_cast<void *>(out), piece.data(), piece.size() * sizeof(QChar));
    return out + piece.size();
}

// The font tag of a unit, and `next` after it, which is the first code unit of
// the contents or is written over by what follows.
QChar *putFontTag(QChar *out, const Gradient &gradient, int position, char16_t next)
{
    return gradient.writeColour(put(out, FontTag), position, next);
}

QString characterMarkup(QStringView source, const CharacterUnits &units, const Gradient &gradient,
                        Walk walk)
{
    const qsizetype size = source.size() - units.crCount - units.lfCount +
                           units.count * frameSize(CharacterTail) +
                           units.crCount * CrMarkup.size() + units.lfCount * LfMarkup.size();
    QString markup(size, Qt::Uninitialized);
    QChar *out = markup.data();
    const char16_t *text = source.utf16();
    // Between the runs lie CR and LF alone.
    const auto putLineBreaks = [text](QChar *out, qsizetype from, qsizetype to) {
        for (qsizetype pos = from; pos < to; ++pos)
            out = put(out, text[pos] == u'\n' ? LfMarkup : CrMarkup);
        return out;
    };
    qsizetype pos = 0;
    for (qsizetype i = 0; i < units.runCount; ++i) {
        const CharacterUnits::Run &run = units.runs[i];
        out = putLineBreaks(out, pos, run.start);
        if (run.singles) {
            for (pos = run.start; pos < run.end; ++pos) {
                out = putFontTag(out, gradient, walk.position, text[pos]) + 1;
                out = put(out, CharacterTail);
                walk.advance();
            }
        } else {
            out = putFontTag(out, gradient, walk.position, text[run.start]);
            out = put(out, source.sliced(run.start, run.end - run.start));
            out = put(out, CharacterTail);
            walk.advance();
        }
        pos = run.end;
    }
    out = putLineBreaks(out, pos, source.size());
    Q_ASSERT(out == markup.constData() + markup.size());
    return markup;
}

// CR is dropped wherever it stands.
QString lineMarkup(QStringView source, const LineCounts &counts, const Gradient &gradient,
                   Walk walk)
{
    const char16_t *text = source.utf16();
    const qsizetype size =
        source.size() - counts.crCount - counts.lfCount + counts.lines * frameSize(LineTail);
    QString markup(size, Qt::Uninitialized);
    QChar *out = markup.data();
    const auto putLine = [&](QChar *out, qsizetype start, qsizetype end) {
        out = putFontTag(out, gradient, walk.position, 0);
        if (counts.crOnlyBeforeLf) {
            if (end > start && text[end - 1] == u'\r')
                --end;
            out = put(out, source.sliced(start, end - start));
        } else {
            // The contents go in piece by piece between the CRs.
            for (qsizetype cr = findLineBreak(text, start, end); cr < end;
                 cr = findLineBreak(text, start, end)) {
                out = put(out, source.sliced(start, cr - start));
                start = cr + 1;
            }
            out = put(out, source.sliced(start, end - start));
        }
        walk.advance();
        return put(out, LineTail);
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i < counts.lfCount; ++i) {
        out = putLine(out, start, counts.lfs[i]);
        start = counts.lfs[i] + 1;
    }
    if (counts.lastLine)
        out = putLine(out, start, source.size());
    Q_ASSERT(out == markup.constData() + markup.size());
    return markup;
}

// The last position of the walk over a span of units.
int topPosition(qsizetype span, qint16 foldBack, qint16 stepCount)
{
    // A fold-back of -1 would divide by zero; it does not fold the walk, so it
    // divides like no fold-back.
    const int divisor = foldBack + 1 == 0 ? 1 : foldBack + 1;
    int top = int(std::nearbyint(double(span) / double(divisor)));
    if (stepCount >= 2)
        top = stepCount - 1;
    // A single letter, or two with fold-back, leave no room for a walk from colour 1
    // to colour 2; the walk over 0 and 1 gives them colour 1, then colour 2.
    if (top < 1)
        top = 1;
    return top;
}

} // namespace

GradientMarkup GenerateGradientMarkup(QStringView source, qint16 color1Red, qint16 color1Green,
                                      qint16 color1Blue, qint16 color2Red, qint16 color2Green,
                                      qint16 color2Blue, qint16 foldBack, qint16 stepCount,
                                      qint16 perLine)
{
    const int starts[3] = {color1Red, color1Green, color1Blue};
    const int ends[3] = {color2Red, color2Green, color2Blue};
    const GradientMarkup refused{OverflowMessage, true, 255};
    if (perLine != 0) {
        const LineCounts counts(source);
        if (counts.span >= SpanLimit)
            return refused;
        const int top = topPosition(counts.span, foldBack, stepCount);
        const Gradient gradient(starts, ends, top, counts.lines);
        return {lineMarkup(source, counts, gradient, Walk{top, foldBack == 1}), false, 0};
    }
    const CharacterUnits units(source);
    if (units.span() >= SpanLimit)
        return refused;
    const int top = topPosition(units.span(), foldBack, stepCount);
    const Gradient gradient(starts, ends, top, units.count);
    return {characterMarkup(source, units, gradient, Walk{top, foldBack == 1}), false, 0};
}
