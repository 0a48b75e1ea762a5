#include "files/textlimits.h"

LineLimit exceededLineLimit(QStringView text)
{
    qsizetype lines = 0;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        if (!end && text[i] != u'\r' && text[i] != u'\n')
            continue;
        if (i - lineStart > MaxLineLength)
            return LineLimit::LineTooLong;
        if (!end || i > lineStart)
            ++lines;
        if (lines > MaxTextLines)
            return LineLimit::TooManyLines;
        if (!end && text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        lineStart = i + 1;
    }
    return LineLimit::Within;
}
