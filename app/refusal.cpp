#include "app/refusal.h"

#include "files/textlimits.h"
#include "gradient/gradient.h"
#include "ui/boxtext.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// The characters of a block, counted as the generator counts them, up to
// atMost. A long block is counted on its start: once the start holds two
// characters more than asked for, the first ones end before the start does,
// and what follows cannot join them, since a character's end depends only on
// what comes before it and the code point that follows.
qsizetype blockCharacters(const QTextBlock &block, qsizetype atMost)
{
    const qsizetype length = block.length() - 1; // without its separator
    for (qsizetype start = 4096;; start *= 2) {
        if (start >= length)
            return ::countCharacters(withCrLf(block.text()), atMost);
        QTextCursor cursor(block);
        cursor.setPosition(block.position() + int(start), QTextCursor::KeepAnchor);
        if (::countCharacters(withCrLf(cursor.selectedText()), atMost + 2) == atMost + 2)
            return atMost;
    }
}

} // namespace

bool refusedFromCounts(const QTextDocument &source, bool perLine)
{
    // The box's text joins the blocks with CR LF; a Shift+Enter inside a block
    // only adds a line.
    const qsizetype breaks = source.blockCount() - 1;
    if (perLine) {
        const qsizetype lines = breaks + (source.lastBlock().length() > 1 ? 1 : 0);
        return lines > MaxUnits;
    }
    // Every break of the source is a break of the result.
    if (breaks > MaxTextLines)
        return true;
    qsizetype characters = 0;
    for (QTextBlock block = source.firstBlock(); block.isValid(); block = block.next()) {
        if (block.length() <= 1) // an empty line, as most lines among many breaks are
            continue;
        characters += blockCharacters(block, MaxUnits + 1 - characters);
        if (characters > MaxUnits)
            return true;
    }
    return false;
}

bool fitsInBox(QStringView result)
{
    // A result is typed in as a source is, so its lines are held to the
    // length that stays quick to type in.
    return result.size() <= MaxTextLength && exceededLineLimit(result) == LineLimit::Within &&
           !hasSlowLine(result);
}
