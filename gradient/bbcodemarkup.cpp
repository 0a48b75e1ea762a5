/*
 * Writes colour runs out as BBCode and reads BBCode back into coloured, styled pieces of text. For
 * writing, a syntax object supplies the texts of the elements and writeWithSyntax puts the runs
 * through it. Reading has three stages: tokenize cuts the markup into words, blanks, line breaks,
 * tag names and attributes; Parser builds a tree of nodes from the tokens in their order;
 * drawNodes walks that tree from the root, node 0. The nodes lie in one vector and name their
 * children by index, so the links stay good while the vector grows.
 */
#include "gradient/bbcodemarkup.h"

#include "core/colourtext.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr QStringView ColorTag = u"[color=#";
constexpr QStringView ColorTail = u"[/color]";
constexpr QStringView LineBreak = u"\r\n";

class BBCodeSyntax : public MarkupSyntax
{
public:
    using MarkupSyntax::MarkupSyntax;

    void openElement(QString &out, const ColourComponents &colour) const override
    {
        out += ColorTag;
        out += colourText(colour);
        out += u']';
    }
    void closeElement(QString &out) const override { out += ColorTail; }
    void appendText(QString &out, QStringView text, const ColourComponents &colour,
                    bool escape) const override
    {
        if (!escape) {
            out += text;
            return;
        }
        // Inside an element the markup ends in "[" only where its text does:
        // the opening tag ends in "]".
        for (QChar c : text) {
            // The test looks at the output so far, not at this text alone, so a "[" that ended the
            // previous piece of a merged element counts too. For "a[b" the pair is closed and
            // opened again when "b" comes. A "[" at the very end of the element needs no step
            // here, since the closing tag follows it directly.
            if (out.endsWith(u'[')) {
                closeElement(out);
                openElement(out, colour);
            }
            out += c;
        }
    }
    void appendLineBreak(QString &out, QStringView) const override { out += LineBreak; }
    // Escaped, a "[" that a line break follows inside a merged element ends
    // it too: bbob takes "[", a CR and whatever follows up to a "]" with an
    // "=" before it for a tag.
    void writeElement(QString &out, const ColourComponents &colour,
                      const QList<ElementPiece> &pieces, bool escape) const override
    {
        openElement(out, colour);
        for (const ElementPiece &piece : pieces) {
            if (piece.lineBreak) {
                if (escape && out.endsWith(u'[')) {
                    closeElement(out);
                    openElement(out, colour);
                }
                appendLineBreak(out, piece.text);
            } else {
                appendText(out, piece.text, colour, escape);
            }
        }
        closeElement(out);
    }
    bool holdsMarkup(QStringView text) const override
    {
        return text.contains(u'[') || text.contains(u']');
    }
    // The opening tag's fixed part has 8 characters, six colour digits and "]" make 7, and the
    // closing tag has 8: 23 in all.
    qsizetype elementSize() const override { return ColorTag.size() + 7 + ColorTail.size(); }
    qsizetype lineBreakSize() const override { return LineBreak.size(); }
};

} // namespace

QString writeBBCode(const QList<GradientRun> &runs, const MarkupOptions &options)
{
    return writeWithSyntax(runs, options, BBCodeSyntax(options.shortColours));
}

namespace {

// BBCode read as @bbob/parser reads it (its lexer and parser, step by step),
// then drawn as a forum draws the tags it knows.

constexpr QChar OpenBracket = u'[';
constexpr QChar CloseBracket = u']';

// A Tag's value keeps the slash of a closing tag: [/b] gives "/b", and Parser tells the two kinds
// apart by it.
enum class TokenType { Word, Tag, AttrName, AttrValue, Space, NewLine };

struct Token {
    TokenType type;
    QString value;
};

// CR and LF are not among the blanks: a LF becomes a token of its own, and a CR stays in the word
// before it or starts one.
bool isWhiteSpace(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Walks a string one character at a time, as the parser's grabber does.
class Grabber
{
public:
    explicit Grabber(QStringView s)
        : m_s(s)
    {}
    void skip(qsizetype n = 1) { m_pos += n; }
    bool hasNext() const { return m_pos < m_s.size(); }
    QChar current() const { return m_pos < m_s.size() ? m_s[m_pos] : QChar(); }
    // Empty at the last character, so that comparing the result with a character there is simply
    // false.
    std::optional<QChar> next() const
    {
        return m_pos + 1 < m_s.size() ? std::optional(m_s[m_pos + 1]) : std::nullopt;
    }
    std::optional<QChar> previous() const
    {
        return m_pos >= 1 && m_pos - 1 < m_s.size() ? std::optional(m_s[m_pos - 1])
                                                    : std::nullopt;
    }
    qsizetype pos() const { return m_pos; }
    // True at the exact end alone. skip() can step one past it, and then hasNext() and isLast()
    // are both false, so a loop must stop on hasNext().
    bool isLast() const { return m_pos == m_s.size(); }
    bool includes(QChar c) const { return nextOf(c) >= 0; }
    template <typename Condition> QStringView grabWhile(Condition condition)
    {
        // Call this while hasNext() holds: with nothing left, start stays 0 and the view would
        // begin at the front of the text. The condition runs with the grabber standing on the
        // character in question, which lets it ask previous() and next().
        qsizetype start = 0;
        if (hasNext()) {
            start = m_pos;
            while (m_pos < m_s.size() && condition(m_s[m_pos]))
                ++m_pos;
        }
        return m_s.sliced(std::min(start, m_s.size()),
                          std::min(m_pos, m_s.size()) - std::min(start, m_s.size()));
    }
    QStringView untilChar(QChar c) const
    {
        // The view is empty both when c does not come and when it stands right here; tokenize
        // takes either for a "[" that starts no tag.
        const qsizetype at = nextOf(c);
        return at >= 0 ? m_s.sliced(m_pos, at - m_pos) : QStringView();
    }

private:
    // Where c stands next, from the grabber's place on: the last answer
    // holds while the place has not passed it, so that a text of many "["
    // is searched once, not once for each.
    qsizetype nextOf(QChar c) const
    {
        // If "]" was searched from 5 and found at 40, a question from any place in 5 to 40 is
        // answered with 40, and one from 41 searches again. A search that found nothing holds for
        // all later places.
        const qsizetype from = std::min(m_pos, m_s.size());
        if (c != m_searched || from < m_searchedFrom || (m_found >= 0 && m_found < from) ||
            (m_found < 0 && from < m_searchedFrom)) {
            m_searched = c;
            m_searchedFrom = from;
            m_found = m_s.indexOf(c, from);
        }
        return m_found;
    }

    QStringView m_s;
    qsizetype m_pos = 0;
    mutable QChar m_searched;
    mutable qsizetype m_searchedFrom = -1;
    mutable qsizetype m_found = -1;
};

// An attribute value without the quotes around it, its first \" a quote.
QString unquoted(QStringView value)
{
    // Any number of quotes goes from either end, so "red" in quotes gives red. Afterwards the
    // first backslash before a remaining quote is removed, and later ones stay.
    qsizetype start = 0;
    qsizetype end = value.size();
    while (start < end && value[start] == u'"')
        ++start;
    while (end > start && value[end - 1] == u'"')
        --end;
    QString out = value.sliced(start, end - start).toString();
    const qsizetype escaped = out.indexOf(u"\\\"");
    if (escaped >= 0)
        out.remove(escaped, 1);
    return out;
}

// A machine of three states. WordState collects text until a "[" with a "]" somewhere after it;
// TagState decides whether that "[" really starts a tag; AttrsState takes apart a tag with "=" in
// it. "[b]x[/b]" gives Tag "b", Word "x", Tag "/b".
QList<Token> tokenize(QStringView buffer)
{
    QList<Token> tokens;
    Grabber chars(buffer);
    auto addToken = [&tokens](TokenType type, QStringView value) {
        tokens.append({type, value.toString()});
    };
    const auto isReserved = [](QChar c) {
        return c == CloseBracket || c == OpenBracket || c == u'"' || c == u'\\' || c == u' ' ||
               c == u'\t' || c == u'=' || c == u'\n' || c == u'!';
    };
    enum { NameMode, AttrMode, ValueMode } tagMode = NameMode;

    // Takes one step inside a tag and returns the mode for the next. "color=red" gives Tag "color"
    // in NameMode, then AttrValue "red" in ValueMode. "t a=1 b" gives Tag "t", AttrName "a",
    // AttrValue "1", and AttrValue "b", since no "=" follows that last name.
    auto nextTagState = [&](Grabber &tag, bool singleValue) {
        if (tagMode == AttrMode) {
            const QStringView name =
                tag.grabWhile([](QChar c) { return c != u'=' && !isWhiteSpace(c); });
            // Both are read before skip(), which moves past the "=" or the blank and would change
            // the answers.
            const bool end = tag.isLast();
            const bool value = tag.current() != u'=';
            tag.skip();
            if (end || value)
                addToken(TokenType::AttrValue, unquoted(name));
            else
                addToken(TokenType::AttrName, name);
            return end ? NameMode : value ? AttrMode : ValueMode;
        }
        if (tagMode == ValueMode) {
            bool special = false;
            const QStringView value = tag.grabWhile([&](QChar c) {
                // Looked at with the grabber on c, as the parser does.
                const std::optional<QChar> before = tag.previous();
                const std::optional<QChar> after = tag.next();
                const bool quote = c == u'"';
                // Inside quotes a blank or "=" belongs to the value.
                if (special && (c == u'=' || isWhiteSpace(c)))
                    return true;
                if (quote && before != u'\\') {
                    special = !special;
                    // A closing quote with neither "=" nor a blank after it ends the value. The
                    // quote itself is not taken, and the skip() below passes over it.
                    if (!special && !(after == u'=' || (after && isWhiteSpace(*after))))
                        return false;
                }
                // A single value runs on over blanks, so [color=a b] has the one value "a b";
                // otherwise a blank ends the value and the next attribute begins.
                if (!singleValue)
                    return !isWhiteSpace(c);
                return true;
            });
            tag.skip();
            addToken(TokenType::AttrValue, unquoted(value));
            return tag.isLast() ? NameMode : AttrMode;
        }
        const QStringView name = tag.grabWhile(
            [&tag](QChar c) { return c != u'=' && !isWhiteSpace(c) && !tag.isLast(); });
        addToken(TokenType::Tag, name);
        tag.skip();
        if (singleValue)
            return ValueMode;
        return tag.includes(u'=') ? AttrMode : ValueMode;
    };

    enum { WordState, TagState, AttrsState } state = WordState;
    while (chars.hasNext()) {
        if (state == TagState) {
            const QChar current = chars.current();
            const std::optional<QChar> following = chars.next();
            chars.skip();
            // The grabber now stands behind the "[", so this is the tag without its brackets.
            const QStringView inside = chars.untilChar(CloseBracket);
            const bool invalid = inside.isEmpty() || inside.contains(OpenBracket);
            // Here the "[" is plain text, and reading goes on right after it. In "[[/color]" the
            // first "[" is followed by another one and becomes a word, while the second starts the
            // closing tag; the escaping in BBCodeSyntax relies on this.
            if ((following && isReserved(*following)) || invalid || chars.isLast()) {
                addToken(TokenType::Word, QStringView(&current, 1));
                state = WordState;
            } else if (!inside.contains(u'=') || inside.startsWith(u'/')) {
                const QStringView name = chars.grabWhile([](QChar c) { return c != CloseBracket; });
                chars.skip();
                addToken(TokenType::Tag, name);
                state = WordState;
            } else {
                state = AttrsState;
            }
        } else if (state == AttrsState) {
            const QStringView text = chars.grabWhile([](QChar c) { return c != CloseBracket; });
            const QStringView name = text.first(std::max<qsizetype>(0, text.indexOf(u'=')));
            const bool endTag = name.startsWith(u'/');
            // With no space before the first "=", as in [url=x], the value belongs to the tag
            // itself; with one, as in [t a=1], it belongs to a named attribute.
            const bool singleValue = !endTag && !name.contains(u' ');
            Grabber tag(text);
            tagMode = NameMode;
            while (tag.hasNext())
                tagMode = nextTagState(tag, singleValue);
            chars.skip();
            state = WordState;
        } else {
            const QChar c = chars.current();
            if (c == u'\n') {
                addToken(TokenType::NewLine, QStringView(u"\n"));
                chars.skip();
            } else if (isWhiteSpace(c)) {
                addToken(TokenType::Space, chars.grabWhile(isWhiteSpace));
            } else if (c == OpenBracket) {
                // The "[" is not consumed here, since TagState reads it again as its current
                // character. Without a "]" ahead no tag can follow, and the "[" is a word.
                if (chars.includes(CloseBracket)) {
                    state = TagState;
                } else {
                    addToken(TokenType::Word, QStringView(u"["));
                    chars.skip();
                }
            } else {
                // A "]" outside a tag falls in here, and so does a CR: "x", CR, LF gives the word
                // "x" with its CR, then a NewLine.
                addToken(TokenType::Word, chars.grabWhile([](QChar ch) {
                    return ch != OpenBracket && ch != u' ' && ch != u'\t' && ch != u'\n';
                }));
            }
        }
    }
    return tokens;
}

// The tags a forum draws, as their tag pairs mean; every other tag is text.
const QStringList KnownTags{QStringLiteral("b"),   QStringLiteral("i"),
                            QStringLiteral("u"),   QStringLiteral("s"),
                            QStringLiteral("color"), QStringLiteral("url"),
                            QStringLiteral("img")};

// A node of what the parser makes: text, or a tag with its attributes and
// content (nodes by their index).
struct Node {
    bool tag = false;
    QString text; // text, or the tag's name
    QList<std::pair<QString, QString>> attrs;
    QList<int> content;
};

// The parser's attribute that carries a tag's value, as in [color=red]: the
// last attribute, if its value is its own name.
std::optional<QString> uniqueAttr(const Node &node)
{
    // In [color=red] the value came without a name, so Parser stored it as the pair red, red.
    if (!node.attrs.isEmpty() && node.attrs.back().first == node.attrs.back().second)
        return node.attrs.back().second;
    return std::nullopt;
}

QString escapedAttrValue(const QString &value)
{
    QString out;
    for (QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            continue;
        switch (c.unicode()) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&#039;"; break;
        default: out += c;
        }
    }
    // The colon after such a scheme is written as %3A, so "javascript:x" becomes "javascript%3Ax".
    static const QRegularExpression scheme(QStringLiteral("(javascript|data|vbscript|file):"),
                                           QRegularExpression::CaseInsensitiveOption);
    return out.replace(scheme, QStringLiteral("\\1%3A"));
}

// How the parser writes back a tag it does not take, as text.
QString tagAsText(const Node &node)
{
    QString out = QString(OpenBracket);
    QList<std::pair<QString, QString>> attrs = node.attrs;
    if (const std::optional<QString> unique = uniqueAttr(node)) {
        out += node.text + QStringLiteral("=\"") + escapedAttrValue(*unique) + u'"';
        // The value has been written after the name already, and must not appear again among the
        // attributes.
        attrs.removeLast();
    } else {
        out += node.text;
    }
    for (const auto &[name, value] : attrs)
        out += u' ' + name + QStringLiteral("=\"") + escapedAttrValue(value) + u'"';
    return out + CloseBracket;
}

// Builds the tree from the tokens. Tags whose closing tag occurs in the text wait on m_open and
// gather content; once popped, they join the content of the tag around them, or the root's. Good
// for one parse(), which gives the nodes away.
class Parser
{
public:
    explicit Parser(QStringView buffer)
        : m_buffer(buffer)
    {
        m_nodes.push_back({}); // the root, node 0
    }

    std::vector<Node> parse()
    {
        for (const Token &token : tokenize(m_buffer))
            onToken(token);
        // Tags left open: each written back as text, its content after it.
        do {
            // The innermost tag goes first, so its text and content land in the tag that is still
            // open around it. In "[b][b]x[/b]" the outer b remains, and comes out as the text
            // "[b]" followed by the inner, bold x.
            const std::optional<int> node = popNested();
            if (node && m_nodes[*node].tag && m_nested.contains(m_nodes[*node].text))
                appendAsString(*node, false);
            else if (node)
                append(*node);
        } while (!m_open.isEmpty());
        return std::move(m_nodes);
    }

private:
    int newNode(Node node)
    {
        m_nodes.push_back(std::move(node));
        return int(m_nodes.size() - 1);
    }
    // The reference lasts only until the next newNode(), which may move the nodes.
    QList<int> &currentContent() { return m_nodes[m_open.isEmpty() ? 0 : m_open.back()].content; }
    std::optional<int> popNested()
    {
        if (m_open.isEmpty())
            return std::nullopt;
        return m_open.takeLast();
    }
    bool allowed(const QString &name) const { return KnownTags.contains(name.toLower()); }
    // Whether the tag's closing tag stands anywhere in the text.
    bool isNested(const QString &name)
    {
        // The search is through the whole text and minds the case, so [B] needs [/B]. Both answers
        // are remembered, to search once for a name however often its tag comes.
        if (m_nested.contains(name))
            return true;
        if (m_notNested.contains(name))
            return false;
        if (m_buffer.contains(QStringLiteral("[/") + name + u']')) {
            m_nested.insert(name);
            return true;
        }
        m_notNested.insert(name);
        return false;
    }
    void appendText(const QString &text)
    {
        // The node is made before currentContent() is asked, since growing the vector would leave
        // that reference dangling.
        const int node = newNode({false, text, {}, {}});
        currentContent().append(node);
    }
    void append(int node)
    {
        if (m_nodes[node].tag && !allowed(m_nodes[node].text))
            appendAsString(node, true);
        else
            currentContent().append(node);
    }
    void appendAsString(int node, bool withEnd)
    {
        appendText(tagAsText(m_nodes[node]));
        // A copy, because the appendText() calls can move the nodes while the content is still in
        // use.
        const QList<int> content = m_nodes[node].content;
        if (content.isEmpty())
            return;
        currentContent().append(content);
        if (withEnd)
            appendText(QStringLiteral("[/") + m_nodes[node].text + u']');
    }

    void onToken(const Token &token)
    {
        if (token.type == TokenType::Tag) {
            if (!token.value.startsWith(u'/'))
                tagStart(token);
            else
                tagEnd(token);
            return;
        }
        if (m_active >= 0) {
            Node &active = m_nodes[m_active];
            auto setAttr = [&active](const QString &name, const QString &value) {
                // A repeated name takes the new value but keeps its place in the list, which
                // matters to uniqueAttr, as it looks at the last one.
                for (auto &attr : active.attrs) {
                    if (attr.first == name) {
                        attr.second = value;
                        return;
                    }
                }
                active.attrs.append({name, value});
            };
            switch (token.type) {
            case TokenType::AttrName:
                m_attrName = token.value;
                // Entered with an empty value at once, so that an attribute such as "a=" with
                // nothing after it is kept.
                if (!token.value.isEmpty())
                    setAttr(token.value, QString());
                return;
            case TokenType::AttrValue:
                if (m_attrName && !m_attrName->isEmpty()) {
                    setAttr(*m_attrName, token.value);
                    m_attrName.reset();
                } else {
                    setAttr(token.value, token.value);
                }
                return;
            default:
                break;
            }
        }
        if (token.type != TokenType::AttrName && token.type != TokenType::AttrValue)
            appendText(token.value);
    }
    void tagStart(const Token &token)
    {
        m_active = -1;
        m_attrName.reset();
        const int node = newNode({true, token.value, {}, {}});
        m_active = node;
        // Only a tag with a closing tag goes on m_open. A known tag without one joins the content
        // childless, and the text after it stays outside it.
        if (isNested(token.value))
            m_open.append(node);
        else if (allowed(token.value))
            currentContent().append(node);
        else
            appendText(tagAsText(m_nodes[node])); // its attributes come after
    }
    void tagEnd(const Token &token)
    {
        const QString name = token.value.sliced(1);
        // The innermost open tag is closed whatever its name. In "[b][i]x[/b]y[/i]" the [/b] ends
        // the i and the [/i] ends the b, so x is bold and italic and y is bold.
        const std::optional<int> last = popNested();
        m_active = -1;
        m_attrName.reset();
        if (last)
            append(*last);
        else if (!m_nested.contains(name))
            appendText(u'[' + token.value + u']');
    }

    QStringView m_buffer;
    std::vector<Node> m_nodes;
    QList<int> m_open; // the nested tags open, innermost last
    QSet<QString> m_nested; // the tags whose closing tag stands in the text
    QSet<QString> m_notNested;
    // The node that takes the attribute tokens, the tag last started; -1 before the first tag and
    // after a closing tag.
    int m_active = -1;
    std::optional<QString> m_attrName;
};

// The text of the nodes as a forum draws it: the known tags' content in their
// colour and style, a link in a browser's colour of links, underlined, and a
// picture left out.
void drawNodes(const std::vector<Node> &nodes, QList<MarkupPiece> &pieces)
{
    // One level of the walk: a node, the place of its next child, and the look that its content
    // inherits. The stack of these stands in for recursion, so deeply nested markup does not use
    // up the call stack.
    struct Frame {
        int node;
        qsizetype next = 0;
        std::optional<ColourComponents> colour;
        MarkupStyle style;
    };
    QList<Frame> stack{{0, 0, std::nullopt, {}}};
    while (!stack.isEmpty()) {
        Frame &frame = stack.back();
        const Node &parent = nodes[frame.node];
        if (frame.next >= parent.content.size()) {
            stack.removeLast();
            continue;
        }
        // The place moves on before the child is entered, so the walk resumes with the next
        // sibling when the child's frame is removed.
        const Node &node = nodes[parent.content[frame.next++]];
        if (!node.tag) {
            appendPieceText(pieces, node.text, frame.colour, frame.style);
            continue;
        }
        const QString name = node.text.toLower();
        // The nodes lie side by side in the vector, so the distance from its start is the node's
        // index.
        Frame inner{int(&node - nodes.data()), 0, frame.colour, frame.style};
        if (name == u"img")
            continue;
        if (name == u"b")
            inner.style.bold = true;
        else if (name == u"i")
            inner.style.italic = true;
        else if (name == u"u")
            inner.style.underline = true;
        else if (name == u"s")
            inner.style.strikeOut = true;
        else if (name == u"url") {
            inner.colour = ColourComponents{0, 0, 0xEE};
            inner.style.underline = true;
        } else if (name == u"color") {
            const std::optional<QString> value = uniqueAttr(node);
            // A value that is no colour leaves the surrounding colour in force.
            if (const auto colour = value ? readCssColour(*value) : std::nullopt)
                inner.colour = colour;
        }
        // Appending may move the frames, so the reference to the current one must not be used
        // after this.
        stack.append(inner);
    }
}

} // namespace

QList<MarkupPiece> readBBCode(QStringView markup)
{
    QList<MarkupPiece> pieces;
    drawNodes(Parser(markup).parse(), pieces);
    return pieces;
}
