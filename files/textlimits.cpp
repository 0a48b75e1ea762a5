#include "files/textlimits.h"

#include <QLocale>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <memory>

namespace {

// The UTF-16 units that can stand after the first code point of a cluster:
// marks and joiners, the pieces of Hangul syllables, regional indicators,
// pictographs (which join after ZWJ), and surrogates, which may be any of
// these. A cluster of n code points holds a run of at least (n - 1) / 2 of
// them, since only its base, which may follow its prepended marks, is none.
class JoiningUnits
{
public:
    JoiningUnits()
    {
        for (UChar32 c = 0; c <= 0xFFFF; ++c) {
            const auto kind =
                UGraphemeClusterBreak(u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK));
            const bool joining = (c >= 0xD800 && c <= 0xDFFF) || kind == U_GCB_EXTEND ||
                                 kind == U_GCB_ZWJ || kind == U_GCB_SPACING_MARK ||
                                 kind == U_GCB_PREPEND || kind == U_GCB_L || kind == U_GCB_V ||
                                 kind == U_GCB_T || kind == U_GCB_LV || kind == U_GCB_LVT ||
                                 kind == U_GCB_REGIONAL_INDICATOR ||
                                 u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC);
            if (joining)
                m_bits[c / 64] |= quint64(1) << (c % 64);
        }
    }
    bool operator()(char16_t unit) const { return (m_bits[unit / 64] >> (unit % 64)) & 1; }

private:
    std::array<quint64, 0x10000 / 64> m_bits{};
};

qsizetype codePoints(QStringView text)
{
    qsizetype count = text.size();
    for (qsizetype i = 1; i < text.size(); ++i)
        count -= text[i].isLowSurrogate() && text[i - 1].isHighSurrogate();
    return count;
}

// The longest cluster of the line, in code points, as ICU finds them.
qsizetype longestCluster(QStringView line)
{
    UErrorCode error = U_ZERO_ERROR;
    const std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> clusters(
        ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar *>(line.utf16()),
                  int32_t(line.size()), &error),
        ubrk_close);
    if (U_FAILURE(error))
        return line.size(); // counted as one, which is never shorter
    qsizetype longest = 0;
    for (int32_t start = 0, end = ubrk_next(clusters.get()); end != UBRK_DONE;
         start = end, end = ubrk_next(clusters.get()))
        longest = std::max(longest, codePoints(line.sliced(start, end - start)));
    return longest;
}

// 500,000, as the limits are written in the messages.
QString grouped(qsizetype number)
{
    return QLocale(QLocale::Japanese).toString(qlonglong(number));
}

} // namespace

LineScan scanLine(QStringView text, qsizetype start)
{
    static const JoiningUnits joining;
    // A loader looks at every line of a file: each step below is a pass that
    // the compiler turns into wide instructions, over a line in the cache.
    qsizetype end = text.indexOf(u'\n', start);
    end = end < 0 ? text.size() : end;
    if (const qsizetype cr = text.first(end).indexOf(u'\r', start); cr >= 0)
        end = cr;
    const QStringView line = text.sliced(start, end - start);
    const char16_t *const units = reinterpret_cast<const char16_t *>(line.utf16());

    // Two halves for a code point outside ASCII, one for ASCII; a surrogate
    // pair is one code point.
    qsizetype beyondAscii = 0;
    for (qsizetype i = 0; i < line.size(); ++i)
        beyondAscii += units[i] >= 0x80;
    qsizetype halves = line.size() + beyondAscii;
    if (halves > 2 * QuickLineLength) {
        for (qsizetype i = 1; i < line.size(); ++i)
            halves -= 2 * (QChar::isLowSurrogate(units[i]) && QChar::isHighSurrogate(units[i - 1]));
        if (halves > 2 * MaxLineLength)
            return {end, LineLimit::LineTooLong, true};
    }
    const bool slow = halves > 2 * QuickLineLength;

    // A character too long holds a run of joining units half as long as the
    // limit; a run that long holds two neighbouring units of those taken at a
    // quarter of the limit apart, so only they are looked at first.
    constexpr qsizetype SuspectRun = MaxClusterLength / 2;
    constexpr qsizetype Stride = SuspectRun / 2;
    bool suspect = false;
    for (qsizetype i = Stride; !suspect && i < line.size(); i += Stride)
        suspect = joining(units[i - Stride]) && joining(units[i]);
    if (suspect && longestCluster(line) > MaxClusterLength)
        return {end, LineLimit::ClusterTooLong, slow};
    return {end, LineLimit::Within, slow};
}

bool hasSlowLine(QStringView text)
{
    for (qsizetype start = 0; start < text.size();) {
        const LineScan line = scanLine(text, start);
        if (line.slow)
            return true;
        start = line.end + 1;
        if (line.end + 1 < text.size() && text[line.end] == u'\r' && text[line.end + 1] == u'\n')
            ++start;
    }
    return false;
}

LineLimit exceededLineLimit(QStringView text)
{
    qsizetype lines = 0;
    for (qsizetype start = 0; start < text.size();) {
        const LineScan line = scanLine(text, start);
        if (line.limit != LineLimit::Within)
            return line.limit;
        if (++lines > MaxTextLines)
            return LineLimit::TooManyLines;
        start = line.end + 1;
        if (line.end + 1 < text.size() && text[line.end] == u'\r' && text[line.end + 1] == u'\n')
            ++start;
    }
    return LineLimit::Within;
}

QString textLengthReason()
{
    return QStringLiteral("文字数が多すぎます（%1 文字まで）。").arg(grouped(MaxTextLength));
}

QString slowLineNotice()
{
    return QStringLiteral("1 行が %1 文字（半角英数字は %2 文字）を超える行があります。"
                          "その行では入力が遅くなります。")
        .arg(grouped(QuickLineLength), grouped(2 * QuickLineLength));
}

QString lineLimitReason(LineLimit limit)
{
    switch (limit) {
    case LineLimit::TooManyLines:
        return QStringLiteral("行が多すぎます（%1 行まで）。").arg(grouped(MaxTextLines));
    case LineLimit::LineTooLong:
        return QStringLiteral(
                   "長すぎる行があります（1 行 %1 文字まで、半角英数字は %2 文字まで）。")
            .arg(grouped(MaxLineLength), grouped(2 * MaxLineLength));
    case LineLimit::ClusterTooLong:
        return QStringLiteral("結合文字の多すぎる文字があります（1 文字に %1 個まで）。")
            .arg(grouped(MaxClusterLength));
    case LineLimit::Within:
        break;
    }
    return {};
}
