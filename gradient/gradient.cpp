#include "gradient/gradient.h"

#include "gradient/characters.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// A source whose span reaches this is refused: more than 200 units.
constexpr qsizetype SpanLimit = MaxUnits;

// The line breaks as runs hold them.
const QString CrLf = QStringLiteral("\r\n");
const QString Cr = QStringLiteral("\r");
const QString Lf = QStringLiteral("\n");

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

// Counting per character: one less than the number of characters other than CR
// and LF (and blanks, when they take no step). Counting stops at the first
// character beyond the limit.
qsizetype characterSpan(QStringView source, bool withoutBlanks)
{
    return countCharacters(source, SpanLimit + 1, withoutBlanks) - 1;
}

// A line of nothing but blanks and CRs, or none at all: with blanks left
// without a colour, a line that shows nothing.
bool isBlankLine(QStringView line)
{
    return std::all_of(line.begin(), line.end(), [](QChar c) {
        return c == u'\r' || c == u' ' || c == u'\t' || c == u'\u3000';
    });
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

// The same with blank lines left without a colour: only the lines that show
// something count.
qsizetype shownLineSpan(QStringView source)
{
    qsizetype counter = -1;
    for (QStringView line : source.tokenize(u'\n')) {
        if (!isBlankLine(line) && ++counter >= SpanLimit)
            break;
    }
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
    Gradient(const ColourComponents &colour1, const ColourComponents &colour2, int top)
    {
        const int from[3] = {colour1.red, colour1.green, colour1.blue};
        const int to[3] = {colour2.red, colour2.green, colour2.blue};
        for (int i = 0; i < 3; ++i) {
            m_start[i] = from[i];
            m_increment[i] = float(double(to[i] - from[i]) / double(top));
        }
    }

    // The colour of a position, each component held within 0..255.
    ColourComponents colourAt(int position) const
    {
        int value[3];
        for (int i = 0; i < 3; ++i) {
            value[i] = std::clamp(
                roundHalfEven(m_start[i] + double(position) * double(m_increment[i])), 0, 255);
        }
        return {value[0], value[1], value[2]};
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

// The colour of each position of the walk: the design's arithmetic, or the
// mix of the settings' space and stops at the position's share of the top.
class UnitColours
{
public:
    UnitColours(const GradientSettings &settings, int top)
        : m_design(settings.colour1, settings.colour2, top)
        , m_top(top)
    {
        if (settings.space != MixSpace::Srgb || !settings.stops.isEmpty())
            m_mix.emplace(settings.colour1, settings.colour2, settings.stops, settings.space,
                          settings.hue);
    }

    ColourComponents colourAt(int position) const
    {
        if (m_mix)
            return m_mix->colourAt(double(position) / double(m_top));
        return m_design.colourAt(position);
    }

private:
    Gradient m_design;
    std::optional<ColourMix> m_mix;
    int m_top;
};

// Adds a unit in the colour of the walk's position, then the walk moves on.
void appendUnit(QList<GradientRun> &runs, const UnitColours &colours, Walk &walk, QString text)
{
    runs.append({std::move(text), colours.colourAt(walk.position), false});
    walk.advance();
}

// Adds a blank, which takes no colour and leaves the walk where it is.
void appendBlank(QList<GradientRun> &runs, QString text)
{
    runs.append({std::move(text), {}, false, true});
}

void appendLineBreak(QList<GradientRun> &runs, const QString &characters)
{
    runs.append({characters, {}, true});
}

// A line unit's characters: its line without the CRs.
QString withoutCrs(QStringView line)
{
    QString text;
    text.reserve(line.size());
    for (QStringView piece : line.tokenize(u'\r'))
        text += piece;
    return text;
}

// Every character other than CR and LF is a unit, or a blank; a CR and the
// LF right after it are one line break.
QList<GradientRun> characterRuns(QStringView source, const UnitColours &colours, Walk walk,
                                 bool blanks)
{
    QList<GradientRun> runs;
    Characters characters(source);
    for (QStringView c = characters.next(); !c.isEmpty(); c = characters.next()) {
        if (c.front() == u'\r') {
            appendLineBreak(runs, Cr);
        } else if (c.front() == u'\n') {
            if (!runs.isEmpty() && runs.back().lineBreak && runs.back().text == Cr)
                runs.back().text = CrLf;
            else
                appendLineBreak(runs, Lf);
        } else if (blanks && isBlank(c)) {
            appendBlank(runs, c.toString());
        } else {
            appendUnit(runs, colours, walk, c.toString());
        }
    }
    return runs;
}

// Every LF ends a line unit, or a blank line. What follows the last LF is a
// last line unless it holds nothing but CRs.
QList<GradientRun> lineRuns(QStringView source, qsizetype span, const UnitColours &colours,
                            Walk walk, bool blanks)
{
    QList<GradientRun> runs;
    // The lines are at most the LFs and one more: span + 2, each with its
    // break; blank lines are not counted in the span.
    if (!blanks)
        runs.reserve(2 * (span + 2));
    const auto appendLine = [&](QStringView line) {
        if (blanks && isBlankLine(line))
            appendBlank(runs, withoutCrs(line));
        else
            appendUnit(runs, colours, walk, withoutCrs(line));
        appendLineBreak(runs, CrLf);
    };
    qsizetype start = 0;
    for (qsizetype lf = source.indexOf(u'\n'); lf >= 0; lf = source.indexOf(u'\n', start)) {
        appendLine(source.sliced(start, lf - start));
        start = lf + 1;
    }
    const QStringView last = source.sliced(start);
    if (last.count(u'\r') < last.size())
        appendLine(last);
    return runs;
}

} // namespace

bool isBlank(QStringView character)
{
    return character == u" " || character == u"\t" || character == u"\u3000";
}

qsizetype countCharacters(QStringView source, qsizetype atMost, bool withoutBlanks)
{
    qsizetype count = 0;
    try {
        Characters characters(source);
        for (QStringView c = characters.next(); !c.isEmpty() && count < atMost;
             c = characters.next()) {
            if (!isLineBreak(c.front()) && !(withoutBlanks && isBlank(c)))
                ++count;
        }
    } catch (const CharactersUnavailable &) {
        // A source that ICU cannot read (more than its 2^31 - 1 code units)
        // counts as many as it is asked about, unread: the gradient refuses
        // it as it refuses every source over the limit.
        return atMost;
    }
    return count;
}

GradientRuns gradientRuns(QStringView source, const GradientSettings &settings)
{
    const bool lines = settings.perLine != 0;
    const bool blanks = settings.blanksUncoloured;

    // Count, and refuse more than 200 units.
    const qsizetype span = lines ? (blanks ? shownLineSpan(source) : lineSpan(source))
                                 : characterSpan(source, blanks);
    if (span >= SpanLimit)
        return {{}, true};

    // The top position and the colours of its positions.
    const int top = topPosition(span, settings.foldBack, settings.stepCount);
    const UnitColours colours(settings, top);

    // Walk the units.
    const Walk walk{top, settings.foldBack == 1};
    return {lines ? lineRuns(source, span, colours, walk, blanks)
                  : characterRuns(source, colours, walk, blanks),
            false};
}
