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
// Without blanks, a blank is a whole character, so a start that holds enough
// of the others holds them in the whole block too.
qsizetype blockCharacters(const QTextBlock &block, qsizetype atMost, bool withoutBlanks)
{
    const qsizetype length = block.length() - 1; // without its separator
    for (qsizetype start = 4096;; start *= 2) {
        if (start >= length)
            return ::countCharacters(withCrLf(block.text()), atMost, withoutBlanks);
        QTextCursor cursor(block);
        cursor.setPosition(block.position() + int(start), QTextCursor::KeepAnchor);
        if (::countCharacters(withCrLf(cursor.selectedText()), atMost + 2, withoutBlanks) ==
            atMost + 2)
            return atMost;
    }
}

// Whether a block shows anything when blanks take no colour: whether it holds
// a character that is no blank and no line break. A block of blanks split by
// a Shift+Enter makes blank lines only.
bool blockShows(const QTextBlock &block)
{
    if (block.length() <= 1)
        return false;
    const QString text = block.text();
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c != u' ' && c != u'\t' && c != u'\u3000' && c != u'\r' && c != u'\n' &&
               c != QChar::LineSeparator && c != QChar::ParagraphSeparator;
    });
}

} // namespace

bool refusedFromCounts(const QTextDocument &source, bool perLine, bool withoutBlanks)
{
    // The box's text joins the blocks with CR LF; a Shift+Enter inside a block
    // only adds a line.
    const qsizetype breaks = source.blockCount() - 1;
    if (perLine && withoutBlanks) {
        // Blank lines are no units: only the lines that show count. Each
        // line, blank or not, ends in a break of the result.
        if (breaks > MaxTextLines)
            return true;
        qsizetype lines = 0;
        for (QTextBlock block = source.firstBlock(); block.isValid(); block = block.next()) {
            if (blockShows(block) && ++lines > MaxUnits)
                return true;
        }
        return false;
    }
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
        characters += blockCharacters(block, MaxUnits + 1 - characters, withoutBlanks);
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

WrittenResult convertedResult(QStringView source, const GradientSettings &settings, OutputForm form,
                              const MarkupOptions &options)
{
    // The design's conversion in its two steps, so that the preview gets the
    // runs, written in the form that 保存形式 chose.
    WrittenResult written{OverflowMessage, form, options, {}, true};
    GradientRuns gradient = gradientRuns(source, settings);
    if (gradient.overflow)
        return written;
    QString markup = writeMarkup(gradient.runs, form, options);
    // A result that a box could not hold responsively is refused as well.
    if (!fitsInBox(markup))
        return written;
    written.text = std::move(markup);
    written.runs = std::move(gradient.runs);
    written.overflow = false;
    return written;
}
