/*
 * Writes coloured runs as MFM's $[fg.color=…] functions and reads MFM back into the pieces that it
 * shows. For writing, writeMfm hands a MfmSyntax to writeWithSyntax, and mfmPlainText supplies the
 * escaping. For reading, readMfm has MfmParser turn the text into a tree of MfmNode, and drawMfm
 * walks that tree, passing colour and style down to the pieces. The parser's rules share the text,
 * a depth count, the link label flag and some remembered searches, and the order in which full and
 * inlineItem try them decides what a character means.
 */
#include "gradient/mfmmarkup.h"

#include "core/colourtext.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>
#include <span>

namespace {

constexpr QStringView FnTag = u"$[fg.color=";
constexpr QStringView PlainOpen = u"<plain>";
constexpr QStringView PlainClose = u"</plain>";
constexpr QStringView LineBreak = u"\r\n";

class MfmSyntax : public MarkupSyntax
{
public:
    using MarkupSyntax::MarkupSyntax;

    // Red comes out as "$[fg.color=FF0000 ", or "$[fg.color=F00 " with short colours. The blank at
    // the end belongs to the syntax: it ends the arguments, and without it the unit's own
    // characters would run into the colour.
    void openElement(QString &out, const ColourComponents &colour) const override
    {
        out += FnTag;
        out += colourText(colour);
        out += u' ';
    }
    void closeElement(QString &out) const override { out += u']'; }
    void appendText(QString &out, QStringView text, const ColourComponents &,
                    bool escape) const override
    {
        if (escape)
            out += mfmPlainText(text);
        else
            out += text;
    }
    // The run's own break characters are dropped and CR LF is written in their place, so that
    // these breaks are of one kind whatever the runs held.
    void appendLineBreak(QString &out, QStringView) const override { out += LineBreak; }
    bool holdsMarkup(QStringView text) const override
    {
        return std::any_of(text.begin(), text.end(),
                           [](QChar c) { return mfmMarkupCharacters.contains(c); });
    }
    // Escaped, the whole of an element whose units hold any markup goes into
    // one plain text, line breaks and all: merged units share one, and no
    // syntax can be made of characters on either side of a unit's own.
    void writeElement(QString &out, const ColourComponents &colour,
                      const QList<ElementPiece> &pieces, bool escape) const override
    {
        // A single piece has nothing to be joined with, and unescaped pieces go out as they stand,
        // so the base class's writing piece by piece will do for both. With several escaped pieces
        // it would give each one that holds markup a plain text of its own.
        if (!escape || pieces.size() == 1)
            return MarkupSyntax::writeElement(out, colour, pieces, escape);
        QString content;
        for (const ElementPiece &piece : pieces)
            content += piece.lineBreak ? LineBreak : piece.text;
        openElement(out, colour);
        // The check for markup runs over the joined text: "a*", a break and "b" come out in one
        // plain text, and where no piece holds markup no plain text is written at all.
        out += mfmPlainText(content);
        closeElement(out);
    }
    // Six digits are the longest colour, and the 2 is the blank after them and the closing
    // bracket. It is an estimate for reserving: the tags of a plain text come on top.
    qsizetype elementSize() const override { return FnTag.size() + 6 + 2; }
    qsizetype lineBreakSize() const override { return LineBreak.size(); }
};

} // namespace

// Text without markup characters, the empty text included, comes back unchanged. Inside a plain
// text nothing but its closing tag has a meaning, so that tag is the one thing that has to be
// broken up among the characters.
QString mfmPlainText(QStringView text)
{
    const bool markup = std::any_of(text.begin(), text.end(),
                                    [](QChar c) { return mfmMarkupCharacters.contains(c); });
    if (!markup)
        return text.toString();
    QString out;
    out.reserve(text.size() + PlainOpen.size() + PlainClose.size());
    out += PlainOpen;
    qsizetype from = 0;
    // A closing tag in the text is cut after its "<": the plain text is closed there and a new one
    // opened for the rest. For "a</plain>b", at is 1 and the result is
    // "<plain>a<</plain><plain>/plain>b</plain>", which reads back as the same characters. from
    // marks the first character not yet written.
    for (qsizetype at = text.indexOf(PlainClose); at >= 0; at = text.indexOf(PlainClose, at + 1)) {
        out += text.sliced(from, at + 1 - from);
        out += PlainClose;
        out += PlainOpen;
        from = at + 1;
    }
    out += text.sliced(from);
    out += PlainClose;
    return out;
}

QString writeMfm(const QList<GradientRun> &runs, const MarkupOptions &options)
{
    return writeWithSyntax(runs, options, MfmSyntax(options.shortColours));
}

namespace {

// MFM read as mfm-js, Misskey's own parser, reads it: the same rules in the
// same order, each trying the same steps, so that what it takes as syntax
// and what as text is mfm-js's. Then drawn as Misskey draws a note.

struct MfmNode {
    // The kind tells drawMfm which fields to use: Text, Code and CodeBlock are drawn from text,
    // Link from its children or, when it has none, from text, and the others from their children,
    // where Function also needs its name in text.
    enum Kind {
        Text,     // text: its characters
        Bold,     // **…**, <b>…</b>, __…__
        Italic,   // <i>…</i>, *…*, _…_
        Strike,   // <s>…</s>, ~~…~~
        Span,     // <small>, <plain>, a centred line's or a quote's content
        Block,    // <center>, a quote: a line of their own
        Function, // $[name.args …]
        Link,     // a mention, hashtag or URL as text, a link's label as children
        Code,     // inline code, math, an emoji: its characters
        CodeBlock // a code block, a math block, a search line: its characters
    };
    Kind kind = Text;
    QString text; // the characters that show, or a function's name
    std::optional<ColourComponents> colour; // a function's colour, when fg
    bool keepsColour = true;                // fg with five digits: no colour
    QList<MfmNode> children;
};

// Line breaks are not blanks here, so a rule that must stop at one has to test for it itself.
bool isMfmSpace(QChar c)
{
    return c == u' ' || c == u'\u3000' || c == u'\t';
}

bool isAsciiAlnum(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool isNameCharacter(QChar c)
{
    return isAsciiAlnum(c) || c == u'_';
}

// The functions that Misskey draws; any other it writes out as it stands.
constexpr QStringView KnownFunctions[] = {
    u"tada",  u"jelly",   u"twitch",  u"shake",  u"spin",     u"jump",      u"bounce",
    u"flip",  u"x2",      u"x3",      u"x4",     u"font",     u"blur",      u"rainbow",
    u"sparkle", u"rotate", u"position", u"scale", u"fg",      u"bg",        u"border",
    u"ruby",  u"unixtime", u"clickable", u"crop"};

// The colour of an fg function's color argument, as Misskey takes it: three
// to six hexadecimal digits, of which a browser takes three, four (the last
// alpha) and six; any other value, or none, Misskey's red.
std::optional<ColourComponents> fgColour(const std::optional<QString> &value, bool &keeps)
{
    constexpr ColourComponents Fallback{255, 0, 0};
    keeps = true;
    // Padding with zeros to six digits lets one call test every allowed length for hexadecimal
    // digits: "f00" is tested as "#f00000" and passes, "red" as "#red000" and fails, so it gets
    // the fallback. The lengths are tested first, which keeps the count given to first() between 0
    // and 3.
    if (!value || value->size() < 3 || value->size() > 6 ||
        !readCssColour(QStringLiteral("#") + *value + QStringLiteral("000000").first(
                                                           6 - value->size())))
        return Fallback;
    // Five digits pass the test above but make no CSS colour. The cleared flag tells drawMfm to go
    // on in the colour around the function.
    if (value->size() == 5) {
        keeps = false;
        return std::nullopt;
    }
    // Read again without the padding, so that "f00" gives 255, 0, 0 and not the colour of
    // "f00000".
    return readCssColour(QStringLiteral("#") + *value);
}

// Each rule gets a place i and a list out, and either adds what it read, moves i past it and
// returns true, or returns false with both as they were. full and inlineItem rely on this to try
// one rule after another from the same place. The input is held as a view and must outlive the
// parser; the nodes hold copies of their characters.
class MfmParser
{
public:
    // The depth is 0 for a whole note and the depth reached so far for a quote's content, so that
    // quotes inside quotes count towards the same limit.
    MfmParser(QStringView input, int depth)
        : s(input)
        , m_depth(depth)
    {}

    // full.many(0)
    QList<MfmNode> parseFull()
    {
        QList<MfmNode> out;
        qsizetype i = 0;
        // full ends with character, which takes whatever stands at i, so the loop runs to the end
        // of the input.
        while (i < s.size() && full(i, out)) {
        }
        return merged(out);
    }

private:
    static constexpr int NestLimit = 20;
    QStringView s;
    int m_depth;
    // True while an item of a link's label is read: mentions, hashtags, addresses and further
    // links are refused then.
    bool m_linkLabel = false;

    // character adds one node per character, so neighbouring texts are joined here. This also
    // brings the CR and LF of one break, read as two characters, back into one text before
    // appendPieceText looks for line breaks. Children are not visited; the rules merge them when
    // they build a node.
    static QList<MfmNode> merged(const QList<MfmNode> &nodes)
    {
        QList<MfmNode> out;
        for (const MfmNode &node : nodes) {
            if (node.kind == MfmNode::Text && !out.isEmpty() && out.back().kind == MfmNode::Text)
                out.back().text += node.text;
            else
                out.append(node);
        }
        return out;
    }
    static void addText(QList<MfmNode> &out, QStringView text)
    {
        out.append({MfmNode::Text, text.toString(), std::nullopt, true, {}});
    }

    // The test of i comes first because sliced must not be called with a place past the end; i
    // equal to the size is allowed and matches no text but an empty one.
    bool at(qsizetype i, QStringView text) const
    {
        return i <= s.size() && s.sliced(i).startsWith(text);
    }
    bool atIgnoringCase(qsizetype i, QStringView text) const
    {
        return i <= s.size() && s.sliced(i).startsWith(text, Qt::CaseInsensitive);
    }
    // The length of the break at i, 2 for CR LF and 1 for a lone CR or LF, or 0 for none. The 0
    // serves as false, and adding the result to a place steps over a break if there is one.
    qsizetype newLine(qsizetype i) const
    {
        if (at(i, u"\r\n"))
            return 2;
        return i < s.size() && (s[i] == u'\r' || s[i] == u'\n') ? 1 : 0;
    }
    bool lineBegin(qsizetype i) const
    {
        return i == 0 || s[i - 1] == u'\r' || s[i - 1] == u'\n';
    }
    // The end of the input counts as a line's end and is tested first, as there is no character at
    // s.size() to look at.
    bool lineEnd(qsizetype i) const
    {
        return i == s.size() || s[i] == u'\r' || s[i] == u'\n';
    }
    bool afterAlnum(qsizetype i) const { return i > 0 && isAsciiAlnum(s[i - 1]); }

    // Whether text stands between i and the end of its line: where it does
    // not, a rule that needs it there fails at once, as it would after
    // reading the line (inline math's "\)"). The answers of the last search
    // hold while i has not passed them, so that a line of many "\(" is
    // searched once.
    struct Search {
        qsizetype from = -1;
        qsizetype found = -1;
    };
    mutable Search m_lineEnd;
    mutable Search m_bracket;
    mutable Search m_mathClose;
    mutable Search m_plainClose;
    mutable Search m_centerClose;
    mutable Search m_angleClose;
    // Where the label of a link read from a place at a depth ended, and how
    // many items it had from there.
    QHash<std::pair<qsizetype, int>, std::pair<qsizetype, int>> m_labelEnds;
    // The stored answer serves from the place searched up to the place found, and to the end of
    // the input when nothing was found. After a search from 5 that found 40, asking at 12 returns
    // 40, while asking at 3 or 41 searches anew. A Search must be kept to one thing looked for, or
    // it would return the place of another.
    qsizetype next(Search &search, qsizetype i, auto find) const
    {
        if (search.from < 0 || i < search.from || (search.found >= 0 && search.found < i) ||
            (search.found < 0 && i < search.from)) {
            search.from = i;
            search.found = find(i);
        }
        return search.found;
    }
    bool beforeLineEnd(Search &search, qsizetype i, QStringView text) const
    {
        const qsizetype end = next(m_lineEnd, i, [this](qsizetype k) {
            for (; k < s.size(); ++k) {
                if (s[k] == u'\r' || s[k] == u'\n')
                    return k;
            }
            return s.size();
        });
        const qsizetype found = next(search, i, [this, text](qsizetype k) { return s.indexOf(text, k); });
        return found >= 0 && found < end;
    }
    // Returns the first place from i on that fails the condition, which is i itself when no
    // character passes; callers take that as empty content.
    template <typename Condition> qsizetype grab(qsizetype i, Condition condition) const
    {
        while (i < s.size() && condition(s[i]))
            ++i;
        return i;
    }

    // One item of a parser's content, deeper by one: the parser while the
    // depth allows, one character otherwise.
    template <typename Rule> bool nest(qsizetype &i, QList<MfmNode> &out, Rule rule)
    {
        // At depth 19 the rule still runs, at 20 a single character is taken instead, which bounds
        // the recursion however deeply the input nests. As character stands behind the rule, false
        // means that the input has ended. The depth goes back to its old value either way.
        ++m_depth;
        const bool done = (m_depth < NestLimit && rule(i, out)) || character(i, out);
        --m_depth;
        return done;
    }
    bool nestInline(qsizetype &i, QList<MfmNode> &out)
    {
        return nest(i, out, [this](qsizetype &j, QList<MfmNode> &o) { return inlineItem(j, o); });
    }
    bool character(qsizetype &i, QList<MfmNode> &out)
    {
        if (i >= s.size())
            return false;
        addText(out, s.sliced(i, 1));
        ++i;
        return true;
    }

    // The order is part of the result: "***" comes before "**" and that before "*", since the
    // longer marks begin with the shorter, and keycaps come before emphasis and hashtags, whose
    // first characters they share. The rules for centred lines, code blocks, quotes, math blocks
    // and search lines stand here and not in inlineItem, so they apply at the top of a note or a
    // quote but not inside an element. character comes last, as it leaves nothing for others.
    bool full(qsizetype &i, QList<MfmNode> &out)
    {
        return unicodeEmoji(i, out) || centerTag(i, out) ||
               tagged(i, out, u"<small>", u"</small>", MfmNode::Span) || plainTag(i, out) ||
               tagged(i, out, u"<b>", u"</b>", MfmNode::Bold) ||
               tagged(i, out, u"<i>", u"</i>", MfmNode::Italic) ||
               tagged(i, out, u"<s>", u"</s>", MfmNode::Strike) || urlAlt(i, out) ||
               tagged(i, out, u"***", u"***", MfmNode::Function) ||
               tagged(i, out, u"**", u"**", MfmNode::Bold) || emphasis(i, out, u'*', true) ||
               boldUnder(i, out) || emphasis(i, out, u'_', true) || codeBlock(i, out) ||
               inlineCode(i, out) || quote(i, out) || mathBlock(i, out) || mathInline(i, out) ||
               strikeWave(i, out) || function(i, out) || mention(i, out) || hashtag(i, out) ||
               emojiCode(i, out) || link(i, out) || url(i, out) || search(i, out) ||
               character(i, out);
    }
    // The rules shared with full keep the same order here; a rule meant for both places has to be
    // put in both lists.
    bool inlineItem(qsizetype &i, QList<MfmNode> &out)
    {
        return unicodeEmoji(i, out) || tagged(i, out, u"<small>", u"</small>", MfmNode::Span) ||
               plainTag(i, out) || tagged(i, out, u"<b>", u"</b>", MfmNode::Bold) ||
               tagged(i, out, u"<i>", u"</i>", MfmNode::Italic) ||
               tagged(i, out, u"<s>", u"</s>", MfmNode::Strike) || urlAlt(i, out) ||
               tagged(i, out, u"***", u"***", MfmNode::Function) ||
               tagged(i, out, u"**", u"**", MfmNode::Bold) || emphasis(i, out, u'*', true) ||
               boldUnder(i, out) || emphasis(i, out, u'_', true) || inlineCode(i, out) ||
               mathInline(i, out) || strikeWave(i, out) || function(i, out) || mention(i, out) ||
               hashtag(i, out) || emojiCode(i, out) || link(i, out) || url(i, out) ||
               character(i, out);
    }

    // A keycap, the one emoji that begins with a character of the syntax;
    // every other emoji reads as the characters it is.
    bool unicodeEmoji(qsizetype &i, QList<MfmNode> &out)
    {
        if (i >= s.size() || !(s[i] == u'#' || s[i] == u'*' || (s[i] >= u'0' && s[i] <= u'9')))
            return false;
        // U+FE0F may follow, U+20E3 must. A plain "1" or "#" therefore fails here and goes on to
        // the other rules.
        qsizetype j = i + 1;
        if (at(j, u"\uFE0F"))
            ++j;
        if (!at(j, u"\u20E3"))
            return false;
        out.append({MfmNode::Code, s.sliced(i, j + 1 - i).toString(), std::nullopt, true, {}});
        i = j + 1;
        return true;
    }

    // open, content up to close, close; or the text as far as it came.
    bool tagged(qsizetype &i, QList<MfmNode> &out, QStringView open, QStringView close,
                MfmNode::Kind kind, bool stopAtNewLine = false)
    {
        if (!at(i, open))
            return false;
        qsizetype j = i + open.size();
        QList<MfmNode> children;
        int items = 0;
        // The closing tag is looked for between items, so one that an inner element has taken does
        // not count: in "<b><plain></b></plain>x</b>" the bold ends at the last tag.
        while (j < s.size() && !at(j, close) && !(stopAtNewLine && newLine(j)) &&
               nestInline(j, children))
            ++items;
        // Returning true for an element that fails keeps the later rules from trying the same
        // characters. "**a" without a close becomes the text "**a", cut from the input, so that
        // elements read inside it have no effect either. With no item, as in "<b></b>", the
        // opening tag alone becomes text and reading goes on behind it.
        if (items < 1 || !at(j, close)) {
            const qsizetype end = items < 1 ? i + open.size() : j;
            addText(out, s.sliced(i, end - i));
            i = end;
            return true;
        }
        MfmNode node{kind, {}, std::nullopt, true, merged(children)};
        // Of the marks passed in, "***" is the one with this kind; it is drawn as the function of
        // this name.
        if (kind == MfmNode::Function)
            node.text = QStringLiteral("tada");
        out.append(std::move(node));
        i = j + close.size();
        return true;
    }
    bool strikeWave(qsizetype &i, QList<MfmNode> &out)
    {
        return tagged(i, out, u"~~", u"~~", MfmNode::Strike, true);
    }

    bool centerTag(qsizetype &i, QList<MfmNode> &out)
    {
        qsizetype j = i + newLine(i);
        // A break in front belongs to the element, so the rule can start on that break or at the
        // line's own start. Looking ahead for the closing tag spares reading content that nothing
        // closes.
        if (!lineBegin(j) || !at(j, u"<center>") ||
            next(m_centerClose, j, [this](qsizetype k) { return s.indexOf(u"</center>", k); }) < 0)
            return false;
        j += 8;
        j += newLine(j);
        QList<MfmNode> children;
        int items = 0;
        while (j < s.size() && !at(j + newLine(j), u"</center>") && nestInline(j, children))
            ++items;
        if (items < 1)
            return false;
        j += newLine(j);
        if (!at(j, u"</center>"))
            return false;
        j += 9;
        // Anything behind the closing tag on its line makes the rule fail. Otherwise the break
        // there is taken too: drawMfm ends a Block's line itself, and a second break would show as
        // an empty line.
        if (!lineEnd(j))
            return false;
        j += newLine(j);
        out.append({MfmNode::Block, {}, std::nullopt, true, merged(children)});
        i = j;
        return true;
    }

    bool plainTag(qsizetype &i, QList<MfmNode> &out)
    {
        if (!at(i, u"<plain>") ||
            next(m_plainClose, i, [this](qsizetype k) { return s.indexOf(u"</plain>", k); }) < 0)
            return false;
        qsizetype j = i + 7;
        // One break straight after the opening tag and one straight before the closing tag are
        // left out of the content; breaks further in stay. No rule is tried on the characters
        // between, and empty content fails.
        j += newLine(j);
        const qsizetype start = j;
        while (j < s.size() && !at(j + newLine(j), u"</plain>"))
            ++j;
        if (j == start)
            return false;
        const qsizetype end = j;
        j += newLine(j);
        if (!at(j, u"</plain>"))
            return false;
        MfmNode plain{MfmNode::Span, {}, std::nullopt, true, {}};
        addText(plain.children, s.sliced(start, end - start));
        out.append(std::move(plain));
        i = j + 8;
        return true;
    }

    // https:// or http:// at i: its length, or 0.
    qsizetype scheme(qsizetype i) const
    {
        if (at(i, u"https://"))
            return 8;
        return at(i, u"http://") ? 7 : 0;
    }

    bool urlAlt(qsizetype &i, QList<MfmNode> &out)
    {
        if (m_linkLabel || !at(i, u"<") ||
            next(m_angleClose, i, [this](qsizetype k) { return s.indexOf(u'>', k); }) < 0)
            return false;
        const qsizetype schemeLength = scheme(i + 1);
        if (schemeLength == 0)
            return false;
        const qsizetype start = i + 1 + schemeLength;
        // Between angle brackets an address may hold any character but ">" and a blank, a wider
        // set than url takes. The brackets themselves are not shown.
        const qsizetype end = grab(start, [](QChar c) { return c != u'>' && !isMfmSpace(c); });
        if (end == start || !at(end, u">"))
            return false;
        out.append({MfmNode::Link, s.sliced(i + 1, end - i - 1).toString(), std::nullopt, true, {}});
        i = end + 1;
        return true;
    }

    // *…* and _…_ of letters, digits and blanks, not after a letter or digit.
    bool emphasis(qsizetype &i, QList<MfmNode> &out, QChar mark, bool checkBefore)
    {
        if (i >= s.size() || s[i] != mark)
            return false;
        const qsizetype end =
            grab(i + 1, [](QChar c) { return isAsciiAlnum(c) || isMfmSpace(c); });
        if (end == i + 1 || end >= s.size() || s[end] != mark)
            return false;
        // In "2*3*4" the first mark follows a digit, so the text stays as it is, while "*3*" at a
        // line's start is italic.
        if (checkBefore && afterAlnum(i))
            return false;
        MfmNode node{MfmNode::Italic, {}, std::nullopt, true, {}};
        addText(node.children, s.sliced(i + 1, end - i - 1));
        out.append(std::move(node));
        i = end + 1;
        return true;
    }
    bool boldUnder(qsizetype &i, QList<MfmNode> &out)
    {
        if (!at(i, u"__"))
            return false;
        // Unlike emphasis, this also takes marks after a letter or digit, so "a__b__" has a bold
        // b. Any other character between the marks, as in "__a-b__", fails the rule.
        const qsizetype end =
            grab(i + 2, [](QChar c) { return isAsciiAlnum(c) || isMfmSpace(c); });
        if (end == i + 2 || !at(end, u"__"))
            return false;
        MfmNode node{MfmNode::Bold, {}, std::nullopt, true, {}};
        addText(node.children, s.sliced(i + 2, end - i - 2));
        out.append(std::move(node));
        i = end + 2;
        return true;
    }

    bool codeBlock(qsizetype &i, QList<MfmNode> &out)
    {
        qsizetype j = i + newLine(i);
        if (!lineBegin(j) || !at(j, u"```"))
            return false;
        j += 3;
        // What follows the opening fence on its line is skipped and not shown; the code starts on
        // the next line.
        while (j < s.size() && !newLine(j))
            ++j;
        if (!newLine(j))
            return false;
        j += newLine(j);
        const qsizetype start = j;
        // The closing fence must start its line and have nothing behind it, so three backticks
        // elsewhere in the code stay code. The returned test is made at the break before the
        // fence, which keeps that break out of the code.
        auto closes = [this](qsizetype k) {
            const qsizetype n = newLine(k);
            return n && at(k + n, u"```") && lineEnd(k + n + 3);
        };
        while (j < s.size() && !closes(j))
            ++j;
        if (j == start || !closes(j))
            return false;
        out.append({MfmNode::CodeBlock, s.sliced(start, j - start).toString(), std::nullopt, true,
                    {}});
        j += newLine(j) + 3;
        i = j + newLine(j);
        return true;
    }

    bool inlineCode(qsizetype &i, QList<MfmNode> &out)
    {
        if (!at(i, u"`"))
            return false;
        // U+00B4 ends the stretch as a line break does, so a content that holds one is not code.
        const qsizetype end = grab(i + 1, [](QChar c) {
            return c != u'`' && c != u'\u00B4' && c != u'\r' && c != u'\n';
        });
        if (end == i + 1 || !at(end, u"`"))
            return false;
        out.append({MfmNode::Code, s.sliced(i + 1, end - i - 1).toString(), std::nullopt, true, {}});
        i = end + 1;
        return true;
    }

    bool quote(qsizetype &i, QList<MfmNode> &out)
    {
        // Up to two breaks before the quote and two after it are taken with it, so that one empty
        // line on either side does not show beside the lines that drawMfm ends for the block.
        qsizetype j = i + newLine(i);
        j += newLine(j);
        if (!lineBegin(j))
            return false;
        QStringList lines;
        auto line = [&](qsizetype &k) {
            if (!at(k, u">"))
                return false;
            ++k;
            if (k < s.size() && isMfmSpace(s[k]))
                ++k;
            const qsizetype start = k;
            while (k < s.size() && !newLine(k))
                ++k;
            lines.append(s.sliced(start, k - start).toString());
            return true;
        };
        if (!line(j))
            return false;
        for (;;) {
            // k goes ahead on trial, and j follows when a break and another line with ">" come
            // next. After the loop j stands at the end of the last quoted line.
            qsizetype k = j + newLine(j);
            if (k == j || !line(k))
                break;
            j = k;
        }
        j += newLine(j);
        j += newLine(j);
        // A single ">" with nothing behind it is no quote, but empty lines among several are kept.
        if (lines.size() == 1 && lines.front().isEmpty())
            return false;
        // The quote's lines are read as a note of their own, one deeper.
        const QString content = lines.join(u'\n');
        QList<MfmNode> children;
        ++m_depth;
        if (m_depth < NestLimit) {
            // The quote signs are off by now: "> a" and "> b" give two lines "a" and "b", and ">>
            // a" gives "> a", which is read as a quote again. The parser has to be a new one
            // because the remembered searches and label ends hold places in its own input. It
            // views content, which outlives it here.
            MfmParser inner(content, m_depth);
            children = inner.parseFull();
        } else {
            addText(children, content);
        }
        --m_depth;
        out.append({MfmNode::Block, {}, std::nullopt, true, merged(children)});
        i = j;
        return true;
    }

    bool mathBlock(qsizetype &i, QList<MfmNode> &out)
    {
        qsizetype j = i + newLine(i);
        if (!lineBegin(j) || !at(j, u"\\["))
            return false;
        j += 2;
        j += newLine(j);
        const qsizetype start = j;
        // The first "\]" decides: if something follows it on its line, the rule fails and does not
        // go on to a later one.
        while (j < s.size() && !at(j + newLine(j), u"\\]"))
            ++j;
        if (j == start)
            return false;
        const qsizetype end = j;
        j += newLine(j);
        if (!at(j, u"\\]") || !lineEnd(j + 2))
            return false;
        out.append({MfmNode::CodeBlock, s.sliced(start, end - start).toString(), std::nullopt,
                    true, {}});
        j += 2;
        i = j + newLine(j);
        return true;
    }

    bool mathInline(qsizetype &i, QList<MfmNode> &out)
    {
        if (!at(i, u"\\(") || !beforeLineEnd(m_mathClose, i, u"\\)"))
            return false;
        qsizetype j = i + 2;
        while (j < s.size() && !at(j, u"\\)") && !newLine(j))
            ++j;
        if (j == i + 2 || !at(j, u"\\)"))
            return false;
        out.append({MfmNode::Code, s.sliced(i + 2, j - i - 2).toString(), std::nullopt, true, {}});
        i = j + 2;
        return true;
    }

    bool function(qsizetype &i, QList<MfmNode> &out)
    {
        if (!at(i, u"$["))
            return false;
        qsizetype j = i + 2;
        const qsizetype nameEnd = grab(j, isNameCharacter);
        // Gives up the function but keeps what was read: the characters from "$[" up to end become
        // text, and reading goes on from there.
        auto asText = [&](qsizetype end) {
            addText(out, s.sliced(i, end - i));
            i = end;
            return true;
        };
        if (nameEnd == j)
            return asText(j);
        const QString name = s.sliced(j, nameEnd - j).toString();
        j = nameEnd;
        // Arguments: "." and name[=value], separated by ",".
        std::optional<QString> colour;
        bool hasColour = false;
        if (at(j, u".")) {
            qsizetype k = j + 1;
            QList<std::pair<QString, std::optional<QString>>> args;
            auto argument = [&](qsizetype &m) {
                const qsizetype keyEnd = grab(m, isNameCharacter);
                if (keyEnd == m)
                    return false;
                std::pair<QString, std::optional<QString>> arg{s.sliced(m, keyEnd - m).toString(),
                                                               std::nullopt};
                m = keyEnd;
                if (at(m, u"=")) {
                    const qsizetype valueEnd = grab(m + 1, [](QChar c) {
                        return isNameCharacter(c) || c == u'.' || c == u'-';
                    });
                    // An "=" without a value stays unread, and the blank that must follow the
                    // arguments is then missing: "$[fg.color= x]" gives the text "$[fg.color", and
                    // "= x]" is read on.
                    if (valueEnd > m + 1) {
                        arg.second = s.sliced(m + 1, valueEnd - m - 1).toString();
                        m = valueEnd;
                    }
                }
                args.append(arg);
                return true;
            };
            if (argument(k)) {
                for (;;) {
                    qsizetype m = k;
                    // m is a copy, so a comma with no argument behind it leaves k in front of the
                    // comma, and the function ends up as text.
                    if (!at(m, u",") || !argument(++m))
                        break;
                    k = m;
                }
                j = k;
                // Of several color arguments the last counts, even one without a value, which
                // gives fgColour's fallback.
                for (const auto &[key, value] : args) {
                    if (key == u"color") {
                        colour = value;
                        hasColour = true;
                    }
                }
            }
        }
        if (!at(j, u" "))
            return asText(j);
        ++j;
        QList<MfmNode> children;
        int items = 0;
        while (j < s.size() && !at(j, u"]") && nestInline(j, children))
            ++items;
        // Without a closing "]" or any item, the source from "$[" up to j is shown and the
        // children are dropped: "$[fg ]" gives the text "$[fg ", and its bracket is read next.
        if (items < 1 || !at(j, u"]"))
            return asText(j);
        MfmNode node{MfmNode::Function, name, std::nullopt, true, merged(children)};
        // "$[fg.color=F00 ab]" gets the colour 255, 0, 0 here and the child text "ab". Other
        // functions carry no colour, so their content is drawn in the one around them.
        if (name == u"fg")
            node.colour = fgColour(hasColour ? colour : std::optional<QString>(), node.keepsColour);
        out.append(std::move(node));
        i = j + 1;
        return true;
    }

    bool mention(qsizetype &i, QList<MfmNode> &out)
    {
        if (m_linkLabel || !at(i, u"@"))
            return false;
        const auto isAccount = [](QChar c) { return isNameCharacter(c) || c == u'.' || c == u'-'; };
        const qsizetype nameEnd = grab(i + 1, isAccount);
        if (nameEnd == i + 1)
            return false;
        qsizetype end = nameEnd;
        std::optional<QString> host;
        if (at(nameEnd, u"@")) {
            const qsizetype hostEnd = grab(nameEnd + 1, isAccount);
            if (hostEnd > nameEnd + 1) {
                host = s.sliced(nameEnd + 1, hostEnd - nameEnd - 1).toString();
                end = hostEnd;
            }
        }
        // An "@" right behind a letter or digit, as in a mail address, starts no mention.
        if (afterAlnum(i))
            return false;
        QString name = s.sliced(i + 1, nameEnd - i - 1).toString();
        bool invalid = false;
        auto trailing = [](const QString &text) {
            qsizetype n = 0;
            while (n < text.size() && (text[text.size() - 1 - n] == u'.' ||
                                       text[text.size() - 1 - n] == u'-'))
                ++n;
            return n;
        };
        if (host) {
            if (const qsizetype n = trailing(*host)) {
                host->chop(n);
                if (host->isEmpty()) {
                    invalid = true;
                    host.reset();
                }
            }
        }
        // Without a host the name is cut in the same way, "@a." to "@a". With one there is nothing
        // to cut, as the host's "@" follows directly, so "@a.@b" is no mention.
        if (const qsizetype n = trailing(name)) {
            if (!host)
                name.chop(n);
            else
                invalid = true;
        }
        if (name.isEmpty() || name.startsWith(u'.') || name.startsWith(u'-'))
            invalid = true;
        if (host && (host->startsWith(u'.') || host->startsWith(u'-')))
            invalid = true;
        // The whole stretch becomes text at once; otherwise the second "@" of "@a.@b" would be
        // tried next and taken as a mention.
        if (invalid) {
            addText(out, s.sliced(i, end - i));
            i = end;
            return true;
        }
        const QString account = u'@' + name + (host ? u'@' + *host : QString());
        out.append({MfmNode::Link, account, std::nullopt, true, {}});
        // account repeats the input from i on, less what was cut from its end, so its size is the
        // distance to move.
        i += account.size();
        return true;
    }

    // An item of a hashtag or an address at k, taken past: a run of items
    // between one of the brackets and its own closing one, or one character
    // that character takes.
    bool bracketedItem(qsizetype &k, std::span<const std::pair<QChar, QChar>> brackets,
                       const std::function<bool(qsizetype &)> &character)
    {
        // A bracket without its partner falls through to character, and the rules that both
        // callers pass refuse brackets, so the run ends there. An address thus keeps a "(b)"
        // inside it, while a ")" that belongs to text around the address stays outside.
        for (const auto &[open, close] : brackets) {
            if (k < s.size() && s[k] == open) {
                qsizetype m = k + 1;
                for (;;) {
                    // Brackets inside brackets count towards the same limit as nested elements;
                    // once it is reached, an inner item is one character.
                    ++m_depth;
                    qsizetype n = m;
                    const bool more = n < s.size() && ((m_depth < NestLimit &&
                                                         bracketedItem(n, brackets, character)) ||
                                                        character(n));
                    --m_depth;
                    if (!more)
                        break;
                    m = n;
                }
                if (m < s.size() && s[m] == close) {
                    k = m + 1;
                    return true;
                }
            }
        }
        return character(k);
    }

    bool hashtag(qsizetype &i, QList<MfmNode> &out)
    {
        if (m_linkLabel || !at(i, u"#"))
            return false;
        static constexpr QStringView Stops = u" \u3000\t.,!?'\"#:/[]【】()「」（）<>";
        const auto tagCharacter = [this](qsizetype &k) {
            if (k >= s.size() || Stops.contains(s[k]) || newLine(k))
                return false;
            ++k;
            return true;
        };
        static constexpr std::pair<QChar, QChar> Brackets[] = {
            {u'(', u')'}, {u'[', u']'}, {u'「', u'」'}, {u'（', u'）'}};
        // The characters of Brackets are among Stops too, so they pass in pairs alone: "#a(b)c" is
        // one tag, while "#a(b" is the tag "#a" with text behind it.
        qsizetype end = i + 1;
        while (end < s.size() && bracketedItem(end, Brackets, tagCharacter)) {
        }
        if (end == i + 1 || afterAlnum(i))
            return false;
        const QStringView tag = s.sliced(i + 1, end - i - 1);
        // Digits alone make no tag: "#123" stays text, "#123a" is a tag.
        if (std::all_of(tag.begin(), tag.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return false;
        out.append({MfmNode::Link, u'#' + tag.toString(), std::nullopt, true, {}});
        i = end;
        return true;
    }

    bool emojiCode(qsizetype &i, QList<MfmNode> &out)
    {
        if (!at(i, u":"))
            return false;
        const qsizetype end = grab(i + 1, [](QChar c) {
            return isAsciiAlnum(c) || c == u'_' || c == u'+' || c == u'-';
        });
        if (end == i + 1 || !at(end, u":"))
            return false;
        // In "12:34:56" the second colon is followed by a digit, so ":34:" is no emoji. lineEnd
        // goes first, as the closing colon may be the input's last character.
        if (!lineEnd(end + 1) && isAsciiAlnum(s[end + 1]))
            return false;
        out.append({MfmNode::Code, s.sliced(i, end + 1 - i).toString(), std::nullopt, true, {}});
        i = end + 1;
        return true;
    }

    bool link(qsizetype &i, QList<MfmNode> &out)
    {
        // A label's items may go past the line's end (a <b> over two lines),
        // so only a "]" nowhere after it fails the link at once.
        if (m_linkLabel ||
            next(m_bracket, i, [this](qsizetype k) { return s.indexOf(u']', k); }) < 0)
            return false;
        qsizetype j = i;
        if (at(j, u"?["))
            j += 2;
        else if (at(j, u"["))
            j += 1;
        else
            return false;
        // Whether the link's tail, "](", a URL and ")", follows at k.
        const auto tailAt = [this](qsizetype k) {
            if (!at(k, u"]") || !at(k + 1, u"("))
                return false;
            k += 2;
            QList<MfmNode> address;
            if (!urlAlt(k, address) && !url(k, address))
                return false;
            // url gives a Text node for a scheme followed by nothing but dots and commas, and such
            // an address makes no link. urlAlt and url refuse while m_linkLabel is set, so this
            // test has to run outside the reading of the label.
            return !address.isEmpty() && address.back().kind == MfmNode::Link && at(k, u")");
        };
        // A label read from a place at a depth always ends where it ended
        // before: a line of many "[" reads each label once.
        const auto known = m_labelEnds.constFind({j, m_depth});
        // A label known to have no item or no tail fails without being read again. One that will
        // succeed is read once more, since the table holds where it ended but not its nodes.
        if (known != m_labelEnds.cend() && (known->second < 1 || !tailAt(known->first)))
            return false;
        QList<MfmNode> label;
        int items = 0;
        QList<qsizetype> starts;
        while (j < s.size() && !at(j, u"]") && !newLine(j)) {
            starts.append(j);
            // The flag is set around one item at a time. It can be cleared without keeping its old
            // value, because link returns at once while it is set.
            m_linkLabel = true;
            const bool more = nestInline(j, label);
            m_linkLabel = false;
            if (!more)
                break;
            ++items;
        }
        // Reading from a later item's start at this depth gives the rest of the same label, so
        // each start is stored with the same end and the items left from there: starts at 10, 11
        // and 14 get 3, 2 and 1.
        for (qsizetype k = 0; k < starts.size(); ++k)
            m_labelEnds.insert({starts[k], m_depth}, {j, int(starts.size() - k)});
        if (items < 1 || !tailAt(j))
            return false;
        j = j + 2;
        QList<MfmNode> address;
        // tailAt has already accepted this address; it is read again to move j to its closing ")".
        // The node is dropped, as a link shows its label.
        urlAlt(j, address) || url(j, address);
        out.append({MfmNode::Link, {}, std::nullopt, true, merged(label)});
        i = j + 1;
        return true;
    }

    bool url(qsizetype &i, QList<MfmNode> &out)
    {
        if (m_linkLabel)
            return false;
        const qsizetype schemeLength = scheme(i);
        if (schemeLength == 0)
            return false;
        static constexpr QStringView UrlCharacters = u".,_/:%#@$&?!~=+-";
        const auto urlCharacter = [this](qsizetype &k) {
            if (k >= s.size() || !(isAsciiAlnum(s[k]) || UrlCharacters.contains(s[k])))
                return false;
            ++k;
            return true;
        };
        static constexpr std::pair<QChar, QChar> Brackets[] = {{u'(', u')'}, {u'[', u']'}};
        const qsizetype start = i + schemeLength;
        qsizetype end = start;
        while (end < s.size() && bracketedItem(end, Brackets, urlCharacter)) {
        }
        if (end == start)
            return false;
        // Dots and commas at the end stay outside the address and are read next, so the full stop
        // of a sentence is not part of a link. If nothing is left behind the scheme, all of it
        // becomes text.
        qsizetype kept = end;
        while (kept > start && (s[kept - 1] == u'.' || s[kept - 1] == u','))
            --kept;
        if (kept == start) {
            addText(out, s.sliced(i, end - i));
            i = end;
            return true;
        }
        out.append({MfmNode::Link, s.sliced(i, kept - i).toString(), std::nullopt, true, {}});
        i = kept;
        return true;
    }

    bool search(qsizetype &i, QList<MfmNode> &out)
    {
        qsizetype j = i + newLine(i);
        if (!lineBegin(j))
            return false;
        // A button: [検索], [search], 検索 or search, any case.
        auto button = [this](qsizetype k) -> qsizetype {
            for (QStringView b : {QStringView(u"[検索]"), QStringView(u"[search]"),
                                  QStringView(u"検索"), QStringView(u"search")}) {
                if (atIgnoringCase(k, b))
                    return b.size();
            }
            return 0;
        };
        // Gives the length of the blank and the button together, or 0 where they do not end the
        // line: for " search" at the line's end it is 1 + 6 = 7.
        auto endsHere = [&](qsizetype k) {
            if (k >= s.size() || !isMfmSpace(s[k]))
                return qsizetype(0);
            const qsizetype b = button(k + 1);
            return b && lineEnd(k + 1 + b) ? 1 + b : 0;
        };
        const qsizetype start = j;
        // Stops at a blank whose button ends the line, at the line's break or at the end of the
        // input; tail tells the first case from the others. The button is kept in the content, as
        // the whole line is shown.
        while (j < s.size() && !newLine(j) && !endsHere(j))
            ++j;
        const qsizetype tail = endsHere(j);
        if (j == start || tail == 0)
            return false;
        const QString content = s.sliced(start, j + tail - start).toString();
        j += tail;
        out.append({MfmNode::CodeBlock, content, std::nullopt, true, {}});
        i = j + newLine(j);
        return true;
    }
};

// The nodes as Misskey draws them into pieces.
void drawMfm(const QList<MfmNode> &nodes, const std::optional<ColourComponents> &colour,
             const MarkupStyle &style, QList<MarkupPiece> &pieces)
{
    for (const MfmNode &node : nodes) {
        // inner starts as a copy of the style around the node, so a change holds for the node's
        // children and ends with them. Nested marks add up: bold inside italic is both.
        MarkupStyle inner = style;
        switch (node.kind) {
        case MfmNode::Text:
        case MfmNode::Code:
            appendPieceText(pieces, node.text, colour, style);
            break;
        case MfmNode::Bold:
            inner.bold = true;
            drawMfm(node.children, colour, inner, pieces);
            break;
        case MfmNode::Italic:
            inner.italic = true;
            drawMfm(node.children, colour, inner, pieces);
            break;
        case MfmNode::Strike:
            inner.strikeOut = true;
            drawMfm(node.children, colour, inner, pieces);
            break;
        case MfmNode::Span:
            drawMfm(node.children, colour, style, pieces);
            break;
        case MfmNode::Block:
            // The calls on both sides give the block lines of its own. No break is added where a
            // line has already ended, so blocks that follow or hold each other get no empty lines
            // between them.
            endPieceLine(pieces);
            drawMfm(node.children, colour, style, pieces);
            endPieceLine(pieces);
            break;
        case MfmNode::CodeBlock:
            endPieceLine(pieces);
            appendPieceText(pieces, node.text, colour, style);
            endPieceLine(pieces);
            break;
        // An fg function inside a label still shows its own colour, as it replaces the colour
        // passed down here.
        case MfmNode::Link:
            // In Misskey's own colour of links, none of the note's.
            if (node.children.isEmpty())
                appendPieceText(pieces, node.text, std::nullopt, style);
            else
                drawMfm(node.children, std::nullopt, style, pieces);
            break;
        case MfmNode::Function:
            if (std::find(std::begin(KnownFunctions), std::end(KnownFunctions), node.text) ==
                std::end(KnownFunctions)) {
                appendPieceText(pieces, QStringLiteral("$[") + node.text, colour, style);
                drawMfm(node.children, colour, style, pieces);
                appendPieceText(pieces, u"]", colour, style);
            } else {
                // Without the test of keepsColour, an fg with five digits would pass on no colour
                // at all and its text would lose the one around it.
                drawMfm(node.children,
                        node.text == u"fg" && node.keepsColour ? node.colour : colour, style,
                        pieces);
            }
            break;
        }
    }
}

} // namespace

QList<MarkupPiece> readMfm(QStringView markup)
{
    QList<MarkupPiece> pieces;
    // The walk starts without a colour and in the default style, so text outside any fg has no
    // colour in its piece. The view is used during this statement alone, as the nodes and pieces
    // hold their own strings.
    drawMfm(MfmParser(markup, 0).parseFull(), std::nullopt, {}, pieces);
    return pieces;
}
