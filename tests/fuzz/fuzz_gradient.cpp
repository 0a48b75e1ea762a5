// Feeds the generator any text with any settings and checks it two ways.
//
// Against a second generator written here, as plainly as the steps of a
// conversion go and sharing no code with the real one: all the units found at
// once with the same ICU iterator, counters that count every character, the
// increments as a division in single precision, rounding and clamping written
// out by hand, the colour digits through QString::number, per line a line
// buffer gathered a character at a time. The two must give the same text to
// the last colour digit, so a wrong colour is caught, not only a wrong range.
//
// And against what holds for every input:
// - it never crashes (the sanitizers watch every step);
// - a refusal is the overflow message in red, markup is shown in black; per
//   line exactly the sources of more than 200 lines are refused; per
//   character an accepted source has at most 200 units, and a refused one more
//   than 200 code points other than CR and LF (a unit holds at least one);
// - every unit's colour lies between colour 1 and colour 2 in each component
//   (held within 0..255), and the first unit has colour 1;
// - per character, the markup read back unit by unit, "<br>" as CR and CR LF
//   as LF, is the source, and no unit ends inside a surrogate pair;
// - per line, the line units in order are the source's lines, CR dropped.
//
// The input: nine 16-bit little-endian settings in the order of the
// generator's parameters, then one byte whose lowest bit tells how the rest is
// read, 0 as UTF-8 and 1 as UTF-16 little-endian (any code units, lone
// surrogates too), then the source. A shorter input reads as if padded with zeros.
//
// The other bits of that byte choose the settings beyond the design's: bits 1
// and 2 the mix (0 the design's sRGB, 1 OKLab, 2 OKLCH, 3 OKLCH the longer
// way round), bit 3 blanks without a colour, bits 4 to 6 a number of stops,
// whose four bytes each (red, green, blue, a place of 0 to 255 percent) come
// before the source, and bit 7 the writers' short colours and merging. With
// any of them the runs are checked instead, against what holds for them:
// - exactly the sources of more than 200 units are refused, blanks not counted;
// - the runs hold the source's characters (per line its lines), each a unit
//   or, with blanks left without a colour, a blank exactly when it is one;
// - each unit's colour is that of its position in the walk, the same for the
//   same position: with the design's mix the design's colours for as many
//   units, otherwise colour 1 at position 0 (or the last stop placed at 0)
//   and colour 2 at the top, and in sRGB between the two stops around it;
// - BBCode and MFM, escaped, read back as the runs show, a blank in whatever
//   colour the element around it has (for a source of well-formed UTF-16).

#include "formtests.h"
#include "gradient/bbcodemarkup.h"
#include "gradient/fontmarkup.h"
#include "gradient/gradient.h"
#include "gradient/mfmmarkup.h"
#include "gradient/outputform.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

constexpr qsizetype UnitLimit = 200;

struct Settings {
    qint16 color1[3];
    qint16 color2[3];
    qint16 foldBack;
    qint16 stepCount;
    qint16 perLine;
};

struct Input {
    Settings settings;
    QString source;
    // Beyond the design's settings.
    MixSpace space = MixSpace::Srgb;
    HueArc hue = HueArc::Shorter;
    bool blanks = false;
    QList<ColourStop> stops = {};
    bool writerOptions = false;
    bool beyondDesign = false;
};

Input readInput(const uint8_t *data, size_t size)
{
    std::array<uint8_t, 19> header{};
    size_t headerSize = std::min(size, header.size());
    std::copy_n(data, headerSize, header.begin());
    qint16 values[9];
    for (int i = 0; i < 9; ++i)
        values[i] = qint16(quint16(header[2 * i] | header[2 * i + 1] << 8));

    Input input{{{values[0], values[1], values[2]},
                 {values[3], values[4], values[5]},
                 values[6],
                 values[7],
                 values[8]},
                {}};
    const uint8_t beyond = header[18] >> 1;
    input.beyondDesign = beyond != 0;
    const int mix = beyond & 3;
    input.space = mix == 0 ? MixSpace::Srgb : mix == 1 ? MixSpace::Oklab : MixSpace::Oklch;
    input.hue = mix == 3 ? HueArc::Longer : HueArc::Shorter;
    input.blanks = (beyond >> 2) & 1;
    input.writerOptions = (beyond >> 6) & 1;
    for (int i = 0; i < ((beyond >> 3) & 7); ++i) {
        std::array<uint8_t, 4> stop{};
        const size_t taken = std::min<size_t>(size - headerSize, stop.size());
        std::copy_n(data + headerSize, taken, stop.begin());
        headerSize += taken;
        input.stops.append({{stop[0], stop[1], stop[2]}, double(stop[3])});
    }
    const uint8_t *text = data + headerSize;
    const size_t textSize = size - headerSize;
    if (header[18] & 1) {
        input.source.resize(qsizetype(textSize / 2));
        for (qsizetype i = 0; i < input.source.size(); ++i)
            input.source[i] = QChar(char16_t(text[2 * i] | text[2 * i + 1] << 8));
    } else {
        input.source = QString::fromUtf8(reinterpret_cast<const char *>(text), qsizetype(textSize));
    }
    return input;
}

[[noreturn]] void fail(const char *property, const Input &input, const GradientMarkup &result)
{
    const Settings &s = input.settings;
    std::fprintf(stderr,
                 "fuzz_gradient: %s\n  colour 1 %d %d %d, colour 2 %d %d %d, fold-back %d, "
                 "steps %d, per line %d\n  source (%lld code units): %s\n  result: %s\n",
                 property, s.color1[0], s.color1[1], s.color1[2], s.color2[0], s.color2[1],
                 s.color2[2], s.foldBack, s.stepCount, s.perLine,
                 static_cast<long long>(input.source.size()),
                 input.source.left(300).toUtf8().toHex(' ').constData(),
                 result.text.left(600).toUtf8().constData());
    if (input.beyondDesign) {
        std::fprintf(stderr, "  mix %d, longer %d, blanks %d, writer options %d, stops:",
                     int(input.space), int(input.hue == HueArc::Longer), int(input.blanks),
                     int(input.writerOptions));
        for (const ColourStop &stop : input.stops)
            std::fprintf(stderr, " %s at %g", qPrintable(formatColourText(stop.colour)), stop.place);
        std::fprintf(stderr, "\n");
    }
    std::abort();
}

bool isLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// Code points other than CR and LF, a lone surrogate counting as one.
qsizetype codePoints(const QString &source)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < source.size(); ++i) {
        if (source[i].isLowSurrogate() && i > 0 && source[i - 1].isHighSurrogate())
            continue;
        if (!isLineBreak(source[i]))
            ++count;
    }
    return count;
}

// Counted as the generator counts per line: every LF ends a line, and a last
// line without one counts only when the source ends in neither CR nor LF.
qsizetype countedLines(const QString &source)
{
    qsizetype lines = source.count(u'\n');
    if (!source.isEmpty() && !isLineBreak(source.back()))
        ++lines;
    return lines;
}

// The lines that a per-line conversion gives units to: CR dropped, split at
// LF, and a last line only when it is not empty.
QList<QStringView> expectedLines(const QString &withoutCr)
{
    QList<QStringView> lines = QStringView(withoutCr).split(u'\n');
    if (lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

int clampComponent(int value)
{
    return std::clamp(value, 0, 255);
}

// Reads the units of the markup back by their fixed frame, "<font color=#",
// six upper-case hexadecimal digits, ">", the content and `tail`.
class MarkupReader
{
public:
    MarkupReader(const Input &input, const GradientMarkup &result)
        : m_input(input)
        , m_result(result)
        , m_markup(result.text)
    {}

    bool atEnd() const { return m_pos == m_markup.size(); }

    bool take(QStringView piece)
    {
        if (!m_markup.sliced(m_pos).startsWith(piece))
            return false;
        m_pos += piece.size();
        return true;
    }

    // The content of the unit at the reading place; checks its colour.
    QStringView unit(QStringView tail)
    {
        if (!take(u"<font color=#"))
            failHere("a unit does not start with its font tag");
        const QStringView hex =
            m_markup.sliced(m_pos).first(std::min<qsizetype>(6, m_markup.size() - m_pos));
        checkColour(hex);
        m_pos += hex.size();
        if (!take(u">"))
            failHere("a colour text is not six digits followed by >");
        const qsizetype end = m_markup.indexOf(tail, m_pos);
        if (end < 0)
            failHere("a unit has no end tag");
        const QStringView content = m_markup.sliced(m_pos, end - m_pos);
        m_pos = end + tail.size();
        ++m_units;
        return content;
    }

    [[noreturn]] void failHere(const char *property) const { fail(property, m_input, m_result); }

private:
    void checkColour(QStringView hex)
    {
        if (hex.size() != 6)
            failHere("a colour text is not six digits");
        const Settings &s = m_input.settings;
        for (int i = 0; i < 3; ++i) {
            int value = 0;
            for (QChar digit : hex.sliced(2 * i, 2)) {
                const int d = QStringView(u"0123456789ABCDEF").indexOf(digit);
                if (d < 0)
                    failHere("a colour text holds other than upper-case hexadecimal digits");
                value = value * 16 + d;
            }
            const int low = clampComponent(std::min(s.color1[i], s.color2[i]));
            const int high = clampComponent(std::max(s.color1[i], s.color2[i]));
            if (value < low || value > high)
                failHere("a colour component lies outside colour 1 to colour 2");
            if (m_units == 0 && value != clampComponent(s.color1[i]))
                failHere("the first unit does not have colour 1");
        }
    }

    const Input &m_input;
    const GradientMarkup &m_result;
    QStringView m_markup;
    qsizetype m_pos = 0;
    int m_units = 0;
};

void checkPerCharacter(const Input &input, const GradientMarkup &result)
{
    if (result.overflow) {
        if (codePoints(input.source) <= UnitLimit)
            fail("refused a source of at most 200 characters", input, result);
        return;
    }

    MarkupReader reader(input, result);
    QString source;
    qsizetype units = 0;
    while (!reader.atEnd()) {
        if (reader.take(u"\r\n")) {
            source += u'\n';
        } else if (reader.take(u"<br>")) {
            source += u'\r';
        } else {
            const QStringView unit = reader.unit(u"</font>");
            if (unit.isEmpty() || std::any_of(unit.begin(), unit.end(), isLineBreak))
                reader.failHere("a character unit is empty or holds a line break");
            if (unit.back().isHighSurrogate() &&
                unit.size() + source.size() < input.source.size() &&
                input.source[source.size() + unit.size()].isLowSurrogate())
                reader.failHere("a character unit ends inside a surrogate pair");
            source += unit;
            ++units;
        }
    }
    if (source != input.source)
        reader.failHere("the markup without its tags is not the source");
    if (units > UnitLimit)
        reader.failHere("accepted a source of more than 200 units");
}

void checkPerLine(const Input &input, const GradientMarkup &result)
{
    if (result.overflow != (countedLines(input.source) > UnitLimit))
        fail("refused other than exactly the sources of more than 200 lines", input, result);
    if (result.overflow)
        return;

    const QString withoutCr = QString(input.source).remove(u'\r');
    const QList<QStringView> expected = expectedLines(withoutCr);
    MarkupReader reader(input, result);
    QList<QStringView> lines;
    while (!reader.atEnd())
        lines << reader.unit(u"</font><br>\r\n");
    if (lines != expected)
        reader.failHere("the line units are not the source's lines");
}

// The units of a per-character conversion, found at once: ICU's grapheme
// clusters of the whole source, with a CR LF pair as two units.
QStringList plainCharacters(const QString &source)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        std::abort();
    // A copy of the source, which the iterator reads for as long as it lives.
    const icu::UnicodeString text(QStringView(source).utf16(), int32_t(source.size()));
    clusters->setText(text);
    QStringList characters;
    for (int32_t start = clusters->first(), end = clusters->next(); end != icu::BreakIterator::DONE;
         start = end, end = clusters->next()) {
        const QString cluster = source.mid(start, end - start);
        if (cluster == u"\r\n")
            characters << QStringLiteral("\r") << QStringLiteral("\n");
        else
            characters << cluster;
    }
    return characters;
}

// To the nearest integer, a half to the even one of its two neighbours.
int roundHalfEvenByHand(double value)
{
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction > 0.5)
        return int(below) + 1;
    if (fraction < 0.5)
        return int(below);
    return std::fmod(below, 2) == 0 ? int(below) : int(below) + 1;
}

// The top position; the program divides by 1 for a fold-back of -1, and
// raises a top position below 1 to 1.
int plainTop(int span, const Settings &s)
{
    const int divisor = s.foldBack + 1 == 0 ? 1 : s.foldBack + 1;
    int top = roundHalfEvenByHand(double(span) / double(divisor));
    if (s.stepCount >= 2)
        top = s.stepCount - 1;
    if (top < 1)
        top = 1;
    return top;
}

GradientMarkup plainGenerator(const Input &input)
{
    const Settings &s = input.settings;
    const QString &source = input.source;
    const QStringList characters = plainCharacters(source);

    // Counting pass.
    int characterCounter = -1;
    int lineCounter = -1;
    for (const QString &c : characters) {
        if (c == u"\n")
            ++lineCounter;
        else if (c != u"\r")
            ++characterCounter;
    }
    if (!source.isEmpty() && source.back() != u'\r' && source.back() != u'\n')
        ++lineCounter;
    if (lineCounter <= 0)
        lineCounter = 1;
    const int span = s.perLine == 0 ? characterCounter : lineCounter;

    // Limit.
    if (span >= 200)
        return {OverflowMessage, true, 255};

    // Top position.
    const int top = plainTop(span, s);

    // Increments: both operands are exact in single precision, so the division
    // there is the quotient rounded to the nearest single-precision value.
    float increment[3];
    for (int i = 0; i < 3; ++i)
        increment[i] = float(s.color2[i] - s.color1[i]) / float(top);

    const auto colourText = [&](int position) {
        int value[3];
        for (int i = 0; i < 3; ++i)
            value[i] =
                roundHalfEvenByHand(double(s.color1[i]) + double(position) * double(increment[i]));
        for (int i = 0; i < 3; ++i) {
            if (value[i] >= 256)
                value[i] = 255;
        }
        for (int i = 0; i < 3; ++i) {
            if (value[i] < 0)
                value[i] = 0;
        }
        QString text;
        for (int i = 0; i < 3; ++i) {
            QString digits = QString::number(value[i], 16).toUpper();
            if (digits.size() == 1)
                digits.prepend(u'0');
            text += digits;
        }
        return text;
    };

    // Building pass.
    QString result;
    QString lineBuffer;
    int position = 0;
    int direction = 1;
    const auto emitUnit = [&](const QString &contents, const QString &tail) {
        result += "<font color=#" + colourText(position) + ">" + contents + tail;
        position = position + direction;
        if (position == -1) {
            direction = 1;
            position = 1;
        }
        if (position == top + 1) {
            if (s.foldBack == 1) {
                direction = -1;
                position = position - 2;
            } else {
                position = 0;
            }
        }
    };
    if (s.perLine == 0) {
        for (const QString &c : characters) {
            if (c == u"\n")
                result += "\r\n";
            else if (c == u"\r")
                result += "<br>";
            else
                emitUnit(c, "</font>");
        }
    } else {
        for (QChar c : source) {
            if (c == u'\n') {
                emitUnit(lineBuffer, "</font><br>\r\n");
                lineBuffer.clear();
            } else if (c != u'\r') {
                lineBuffer += c;
            }
        }
    }

    // Trailing line.
    if (!lineBuffer.isEmpty())
        emitUnit(lineBuffer, "</font><br>\r\n");
    return {result, false, 0};
}

GradientSettings gradientSettingsOf(const Input &input)
{
    const Settings &s = input.settings;
    GradientSettings settings{{s.color1[0], s.color1[1], s.color1[2]},
                              {s.color2[0], s.color2[1], s.color2[2]},
                              s.foldBack,
                              s.stepCount,
                              s.perLine};
    settings.space = input.space;
    settings.hue = input.hue;
    settings.stops = input.stops;
    settings.blanksUncoloured = input.blanks;
    return settings;
}

bool isBlankCharacter(QStringView c)
{
    return c == u" " || c == u"\t" || c == u"\u3000";
}

bool isBlankLine(QStringView line)
{
    return std::all_of(line.begin(), line.end(),
                       [](QChar c) { return isBlankCharacter(QStringView(&c, 1)); });
}

ColourComponents clamped(const qint16 (&colour)[3])
{
    return {clampComponent(colour[0]), clampComponent(colour[1]), clampComponent(colour[2])};
}

// The colours of the font elements of design markup, in order.
QStringList fontColours(const QString &markup)
{
    QStringList colours;
    constexpr QStringView Tag = u"<font color=#";
    for (qsizetype at = markup.indexOf(Tag); at >= 0; at = markup.indexOf(Tag, at + 1))
        colours << markup.mid(at + Tag.size(), 6);
    return colours;
}

void checkBeyondDesign(const Input &input)
{
    const Settings &s = input.settings;
    const GradientRuns runs = gradientRuns(input.source, gradientSettingsOf(input));
    const GradientMarkup shown{
        runs.overflow ? OverflowMessage : writeMarkup(runs.runs, OutputForm::FontTags, {}),
        runs.overflow, 0};
    const auto failRuns = [&](const char *property) { fail(property, input, shown); };
    const bool perLine = s.perLine != 0;

    // What the runs must hold besides the line breaks: the units and the
    // blanks in order.
    struct Piece {
        QString text;
        bool blank;
    };
    QList<Piece> expected;
    if (!perLine) {
        for (const QString &c : plainCharacters(input.source)) {
            if (c != u"\r" && c != u"\n")
                expected.append({c, input.blanks && isBlankCharacter(c)});
        }
    } else {
        const QString withoutCr = QString(input.source).remove(u'\r');
        for (QStringView line : expectedLines(withoutCr))
            expected.append({line.toString(), input.blanks && isBlankLine(line)});
    }
    const qsizetype units =
        std::count_if(expected.begin(), expected.end(), [](const Piece &p) { return !p.blank; });
    // Per line the design does not count a last line that ends in a CR, yet
    // gives it a unit; with blanks left out every line that shows counts.
    const qsizetype counted = perLine && !input.blanks ? countedLines(input.source) : units;
    if (runs.overflow != (counted > UnitLimit))
        failRuns("refused other than exactly the sources of more than 200 units");
    if (runs.overflow) {
        if (!runs.runs.isEmpty())
            failRuns("a refusal has runs");
        return;
    }

    QString joined;
    QList<const GradientRun *> pieces;
    for (qsizetype i = 0; i < runs.runs.size(); ++i) {
        const GradientRun &run = runs.runs[i];
        joined += run.text;
        if (run.lineBreak)
            continue;
        pieces.append(&run);
        if (perLine && (i + 1 == runs.runs.size() || runs.runs[i + 1].text != u"\r\n" ||
                        !runs.runs[i + 1].lineBreak))
            failRuns("a line is not followed by its break");
    }
    if (!perLine && joined != input.source)
        failRuns("the runs do not hold the source");
    if (pieces.size() != expected.size())
        failRuns("the runs are not the source's units and blanks");
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (pieces[i]->text != expected[i].text || pieces[i]->blank != expected[i].blank)
            failRuns("a unit or a blank is not the source's");
    }

    // The colours, by the positions of the walk.
    const int span = perLine ? int(std::max<qsizetype>(counted - 1, 1)) : int(units - 1);
    const int top = plainTop(span, s);
    const QList<int> positions = designPositions(units, top, s.foldBack == 1);
    const bool design = input.space == MixSpace::Srgb && input.stops.isEmpty();
    QStringList designColours;
    if (design) {
        // The source itself, its "<" made letters so that the units' tags are
        // all the markup has, or with blanks left out as many letters or lines.
        Input letters = input;
        letters.source = input.blanks ? perLine ? QStringLiteral("x\n").repeated(units)
                                                : QString(units, u'x')
                                      : QString(input.source).replace(u'<', u'x');
        designColours = fontColours(plainGenerator(letters).text);
        if (designColours.size() != units) {
            std::fprintf(stderr, "fuzz_gradient: %lld units, the design %lld\n",
                         static_cast<long long>(units), static_cast<long long>(designColours.size()));
            failRuns("the design's mix has other units than the design");
        }
    }
    // The stops laid out: in order of place, held within 0..100.
    QList<ColourStop> layout{{clamped(s.color1), 0}};
    for (const ColourStop &stop : input.stops)
        layout.append({stop.colour, std::min(stop.place, 100.0)});
    std::stable_sort(layout.begin() + 1, layout.end(),
                     [](const ColourStop &a, const ColourStop &b) { return a.place < b.place; });
    layout.append({clamped(s.color2), 100});

    std::map<int, ColourComponents> byPosition;
    qsizetype unit = 0;
    for (const GradientRun *piece : pieces) {
        if (piece->blank)
            continue;
        const int p = positions[unit];
        const ColourComponents &colour = piece->colour;
        if (const auto seen = byPosition.find(p); seen != byPosition.end() && seen->second != colour)
            failRuns("one position of the walk has two colours");
        byPosition[p] = colour;
        if (design) {
            if (formatColourText(colour) != designColours[unit])
                failRuns("the design's mix differs from the design's colours");
        } else {
            const double t = double(p) / top;
            qsizetype i = 0;
            while (i + 1 < layout.size() && layout[i + 1].place / 100 <= t)
                ++i;
            if ((p == 0 || p == top) && colour != layout[i].colour) {
                std::fprintf(stderr, "fuzz_gradient: unit %lld at %d of %d: %s, not %s\n",
                             static_cast<long long>(unit), p, top,
                             qPrintable(formatColourText(colour)),
                             qPrintable(formatColourText(layout[i].colour)));
                failRuns("an end of the walk is not colour 1 (or the stop at 0) or colour 2");
            }
            if (input.space == MixSpace::Srgb && i + 1 < layout.size()) {
                const ColourComponents &a = layout[i].colour;
                const ColourComponents &b = layout[i + 1].colour;
                const auto between = [](int v, int x, int y) {
                    return v >= std::min(x, y) && v <= std::max(x, y);
                };
                if (!between(colour.red, a.red, b.red) || !between(colour.green, a.green, b.green) ||
                    !between(colour.blue, a.blue, b.blue))
                    failRuns("an sRGB colour lies outside the stops around it");
            }
        }
        ++unit;
    }

    // The writers: BBCode and MFM read back as the runs show, a blank's
    // characters in any colour. The readers' regular expressions read only
    // well-formed UTF-16: a lone surrogate is written, never read.
    const MarkupOptions options{true, input.writerOptions, input.writerOptions};
    for (OutputForm form : {OutputForm::FontTags, OutputForm::SpanStyles})
        (void)writeMarkup(runs.runs, form, options);
    if (!QStringView(input.source).isValidUtf16())
        return;
    QStringList show;
    QList<bool> blankCharacter;
    for (const GradientRun &run : runs.runs) {
        if (run.lineBreak) {
            show << QStringLiteral("\n");
            blankCharacter << false;
            continue;
        }
        for (QChar c : run.text) {
            show << QString(c) + u' ' + formatColourText(run.colour);
            blankCharacter << run.blank;
        }
    }
    for (OutputForm form : {OutputForm::BBCode, OutputForm::Mfm}) {
        const QString markup = writeMarkup(runs.runs, form, options);
        const QStringList read = shownByPieces(form == OutputForm::BBCode ? readBBCode(markup)
                                                                          : readMfm(markup));
        bool same = read.size() == show.size();
        for (qsizetype i = 0; same && i < read.size(); ++i)
            same = blankCharacter[i] ? read[i].front() == show[i].front() : read[i] == show[i];
        if (!same) {
            std::fprintf(stderr, "fuzz_gradient: written: %s\n", markup.left(600).toUtf8().constData());
            failRuns(form == OutputForm::BBCode ? "BBCode does not read back as the runs show"
                                                : "MFM does not read back as the runs show");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Input input = readInput(data, size);
    const Settings &s = input.settings;
    const GradientMarkup result =
        GenerateGradientMarkup(input.source, s.color1[0], s.color1[1], s.color1[2], s.color2[0],
                               s.color2[1], s.color2[2], s.foldBack, s.stepCount, s.perLine);

    if (result.overflow) {
        if (result.text != OverflowMessage || result.textColour != 255)
            fail("a refusal is not the overflow message in red", input, result);
    } else if (result.textColour != 0) {
        fail("markup is not shown in black", input, result);
    }

    const GradientMarkup plain = plainGenerator(input);
    if (result.text != plain.text || result.overflow != plain.overflow ||
        result.textColour != plain.textColour) {
        std::fprintf(stderr, "fuzz_gradient: the plain generator gives: %s\n",
                     plain.text.left(600).toUtf8().constData());
        fail("differs from the plain generator", input, result);
    }

    if (s.perLine == 0)
        checkPerCharacter(input, result);
    else
        checkPerLine(input, result);
    if (input.beyondDesign)
        checkBeyondDesign(input);
    return 0;
}
