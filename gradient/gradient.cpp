#include "gradient/gradient.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A source whose span reaches this is refused: more than 200 units.
constexpr qsizetype SpanLimit = 200;

// Code units segmented at once; a window grows only while one grapheme cluster fills it.
constexpr qsizetype InitialWindow = 1024;

bool isLineBreak(QChar c) {
    return c == u'\r' || c == u'\n';
}

// Hands out the units of a per-character conversion one at a time: CR and LF
// alone, everything else as whole extended grapheme clusters, so that an emoji
// sequence, a flag or a letter with its combining marks takes one colour step.
// The text is segmented a window at a time, so a caller that stops early (a
// refused source) never pays for the rest of a long text.
class UnitScanner {
public:
    explicit UnitScanner(QStringView text)
        : m_text(text) {}

    // The next unit, or an empty view after the last one.
    QStringView next();

private:
    void segmentWindow();

    QStringView m_text;
    qsizetype m_pos = 0;
    std::vector<qsizetype> m_ends; // ends of the units found in the current window
    std::size_t m_nextEnd = 0;
};

QStringView UnitScanner::next() {
    if (m_pos >= m_text.size())
        return {};
    if (m_nextEnd == m_ends.size()) {
        // The grapheme rules keep CR LF together; here each of them is a unit of its own.
        if (isLineBreak(m_text[m_pos]))
            return m_text.sliced(m_pos++, 1);
        segmentWindow();
    }
    const qsizetype end = m_ends[m_nextEnd++];
    const QStringView unit = m_text.sliced(m_pos, end - m_pos);
    m_pos = end;
    return unit;
}

// Finds the cluster ends from m_pos, which is a cluster boundary, to the end of a
// window. Grapheme boundaries depend only on what lies before them and on the
// character right after, so every boundary inside the window is the one the whole
// text would give; only the window's own end is not, unless it is a real boundary.
void UnitScanner::segmentWindow() {
    m_ends.clear();
    m_nextEnd = 0;
    const qsizetype size = m_text.size();
    for (qsizetype window = InitialWindow;; window *= 2) {
        qsizetype end = window >= size - m_pos ? size : m_pos + window;
        // A surrogate pair cut in two would read as two broken characters.
        if (end < size && m_text[end - 1].isHighSurrogate() && m_text[end].isLowSurrogate())
            ++end;
        // CR and LF always stand between clusters, so a window that reaches one ends there.
        const auto *first = m_text.begin() + m_pos;
        const auto *lineBreak = std::find_if(first, m_text.begin() + end, isLineBreak);
        const bool endIsBoundary = lineBreak != m_text.begin() + end || end == size;
        end = lineBreak - m_text.begin();

        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme,
                                   m_text.sliced(m_pos, end - m_pos));
        for (qsizetype b = finder.toNextBoundary(); b > 0; b = finder.toNextBoundary()) {
            if (m_pos + b == end && !endIsBoundary)
                break;
            // Qt's rules for Indic, Thai and Tibetan text break between every code
            // unit that follows it, even inside a surrogate pair: an emoji after a
            // Hindi word would be cut in two broken halves.
            if (m_pos + b < size && m_text[m_pos + b - 1].isHighSurrogate()
                && m_text[m_pos + b].isLowSurrogate())
                continue;
            m_ends.push_back(m_pos + b);
        }
        if (!m_ends.empty())
            return;
    }
}

// The span of a per-character conversion: one less than the number of units
// other than CR and LF. Stops counting once the source is sure to be refused.
qsizetype characterSpan(QStringView source) {
    qsizetype characters = 0;
    UnitScanner units(source);
    for (QStringView unit = units.next(); !unit.isEmpty(); unit = units.next()) {
        if (!isLineBreak(unit.front()) && ++characters > SpanLimit)
            break;
    }
    return characters - 1;
}

// The span of a per-line conversion: one less than the number of lines, never below 1.
qsizetype lineSpan(QStringView source) {
    qsizetype lineCounter = -1;
    for (QChar c : source) {
        if (c == u'\n' && ++lineCounter >= SpanLimit)
            return lineCounter;
    }
    if (!source.isEmpty() && !isLineBreak(source.back()))
        ++lineCounter;
    return std::max<qsizetype>(lineCounter, 1);
}

struct Component {
    int start;
    float increment;
};

QChar hexDigit(int value) {
    return QChar(u"0123456789ABCDEF"[value]);
}

QString colourText(const Component (&components)[3], int position) {
    double values[3];
    for (int i = 0; i < 3; ++i) {
        values[i] = std::nearbyint(double(components[i].start) +
                                   double(position) * double(components[i].increment));
    }
    for (double &value : values) {
        if (value >= 256)
            value = 255;
    }
    for (double &value : values) {
        if (value < 0)
            value = 0;
    }
    QString text;
    text.reserve(6);
    for (double value : values) {
        const int byte = int(value);
        text += hexDigit(byte / 16);
        text += hexDigit(byte % 16);
    }
    return text;
}

// The place of the next unit in the gradient: a saw-tooth from 0 to the top
// position, or a triangle when it folds back.
struct Walk {
    int top;
    bool foldBack;
    int position = 0;
    int direction = 1;

    void advance() {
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

} // namespace

GradientMarkup GenerateGradientMarkup(QStringView source, qint16 color1Red, qint16 color1Green,
                                      qint16 color1Blue, qint16 color2Red, qint16 color2Green,
                                      qint16 color2Blue, qint16 foldBack, qint16 stepCount,
                                      qint16 perLine) {
    const bool lineUnits = perLine != 0;
    const qsizetype span = lineUnits ? lineSpan(source) : characterSpan(source);
    if (span >= SpanLimit)
        return {OverflowMessage, true, 255};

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

    const int starts[3] = {color1Red, color1Green, color1Blue};
    const int ends[3] = {color2Red, color2Green, color2Blue};
    Component components[3];
    for (int i = 0; i < 3; ++i)
        components[i] = {starts[i], float(double(ends[i] - starts[i]) / double(top))};

    Walk walk{top, foldBack == 1};
    QString result;
    const auto emitUnit = [&](QStringView content, QStringView tail) {
        result += u"<font color=#";
        result += colourText(components, walk.position);
        result += u'>';
        result += content;
        result += tail;
        walk.advance();
    };

    if (lineUnits) {
        QString line;
        for (QChar c : source) {
            if (c == u'\n') {
                emitUnit(line, u"</font><br>\r\n");
                line.clear();
            } else if (c != u'\r') {
                line += c;
            }
        }
        if (!line.isEmpty())
            emitUnit(line, u"</font><br>\r\n");
    } else {
        UnitScanner units(source);
        for (QStringView unit = units.next(); !unit.isEmpty(); unit = units.next()) {
            if (unit == u"\n")
                result += u"\r\n";
            else if (unit == u"\r")
                result += u"<br>";
            else
                emitUnit(unit, u"</font>");
        }
    }
    return {result, false, 0};
}
