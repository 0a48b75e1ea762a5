#include "gradient/resultlength.h"

#include "gradient/characters.h"

namespace {

qsizetype crLfPairs(QStringView text)
{
    return text.count(u"\r\n");
}

} // namespace

ResultLength resultLength(QStringView result, OutputForm form)
{
    if (form == OutputForm::Mfm)
        return {result.size() - crLfPairs(result), MisskeyNoteLimit};
    // The characters are walked with CR and LF apart; a CR LF is one.
    qsizetype characters = 0;
    Characters walk(result);
    for (QStringView c = walk.next(); !c.isEmpty(); c = walk.next())
        ++characters;
    return {characters - crLfPairs(result), 0};
}
