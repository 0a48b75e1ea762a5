#include "files/textlimits.h"

LineLimit exceededLineLimit(QStringView text)
{
    qsizetype lines = 0;
    qsizetype lineLength = 0; // in characters: a surrogate pair is one
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        if (!end && text[i] != u'\r' && text[i] != u'\n') {
            if (!text[i].isLowSurrogate() || i == 0 || !text[i - 1].isHighSurrogate())
                ++lineLength;
            continue;
        }
        if (lineLength > MaxLineLength)
            return LineLimit::LineTooLong;
        if (!end || lineLength > 0)
            ++lines;
        if (lines > MaxTextLines)
            return LineLimit::TooManyLines;
        if (!end && text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        lineLength = 0;
    }
    return LineLimit::Within;
}
