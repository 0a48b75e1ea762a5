#include "preview/previewpage.h"

#include "gradient/bbcodemarkup.h"
#include "gradient/characters.h"
#include "gradient/fontmarkup.h"
#include "gradient/mfmmarkup.h"
#include "preview/emoji.h"
#include "ui/design.h"
#include "ui/offlinedocument.h"

#include <QFont>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>

namespace {

// The page's own margin around the text, as a browser leaves one.
constexpr qreal PageMargin = 8;

// A piece of the page before it goes into the document: text in a format,
// belonging to a unit, or a line break that the page shows.
struct Piece {
    QString text;
    QTextCharFormat format;
    int unit = -1; // -1 for the blank of a line feed
    bool lineBreak = false;
};

Piece lineBreak()
{
    return {{}, {}, -1, true};
}

// The white space of HTML, which a browser shrinks; a no-break space is text.
bool isHtmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool isOneCharacter(QStringView text)
{
    Characters characters(text);
    return !characters.next().isEmpty() && characters.next().isEmpty();
}

// HTML made ready for Qt's reader to show what a browser shows: Qt knows
// neither that <link>, <meta> and <base> have no content nor that a <head>
// tag in a page's text is dropped, and would hide what follows them; and it
// shows <template> and <noscript>, which a browser (with scripts on) does
// not. Comments and the text of <script>, <style>, <title>, <textarea>,
// <xmp>, <iframe>, <noembed> and <noframes>, where no tag begins, stay as
// they are for Qt to read.
QString browserHtml(QStringView html)
{
    static constexpr QStringView Empty[] = {u"link", u"meta", u"base", u"head"};
    static constexpr QStringView Hidden[] = {u"template", u"noscript"};
    static constexpr QStringView RawText[] = {u"script", u"style",   u"title",   u"textarea",
                                              u"xmp",    u"iframe",  u"noembed", u"noframes"};
    const auto isOneOf = [](QStringView name, const auto &names) {
        return std::any_of(std::begin(names), std::end(names), [name](QStringView n) {
            return name.compare(n, Qt::CaseInsensitive) == 0;
        });
    };
    // Where the tag that begins at i ends, past its quoted attribute values;
    // its name and whether it closes, in name and closing.
    const auto tagEnd = [html](qsizetype i, QStringView &name, bool &closing) -> qsizetype {
        qsizetype j = i + 1;
        closing = j < html.size() && html[j] == u'/';
        if (closing)
            ++j;
        const qsizetype start = j;
        if (j >= html.size() || !html[j].isLetter() || html[j].unicode() > 0x7F)
            return -1;
        while (j < html.size() && !html[j].isSpace() && html[j] != u'/' && html[j] != u'>')
            ++j;
        name = html.sliced(start, j - start);
        QChar quote;
        for (; j < html.size(); ++j) {
            if (!quote.isNull()) {
                if (html[j] == quote)
                    quote = QChar();
            } else if ((html[j] == u'"' || html[j] == u'\'') && html[j - 1] == u'=') {
                quote = html[j];
            } else if (html[j] == u'>') {
                return j + 1;
            }
        }
        return html.size();
    };
    // Where the element named name that is open at i ends, past its end tag.
    const auto elementEnd = [html](qsizetype i, QStringView name) {
        for (qsizetype j = html.indexOf(u"</", i); j >= 0; j = html.indexOf(u"</", j + 2)) {
            const QStringView rest = html.sliced(j + 2);
            if (rest.startsWith(name, Qt::CaseInsensitive) &&
                (rest.size() == name.size() || rest[name.size()] == u'>' ||
                 rest[name.size()].isSpace() || rest[name.size()] == u'/')) {
                const qsizetype close = html.indexOf(u'>', j);
                return close < 0 ? html.size() : close + 1;
            }
        }
        return html.size();
    };

    QString out;
    out.reserve(html.size());
    qsizetype copied = 0;
    for (qsizetype i = html.indexOf(u'<'); i >= 0 && i < html.size(); i = html.indexOf(u'<', i)) {
        if (html.sliced(i).startsWith(u"<!--")) {
            const qsizetype close = html.indexOf(u"-->", i + 4);
            i = close < 0 ? html.size() : close + 3;
            continue;
        }
        QStringView name;
        bool closing = false;
        const qsizetype end = tagEnd(i, name, closing);
        if (end < 0) {
            ++i;
            continue;
        }
        qsizetype skipTo = -1;
        if (isOneOf(name, Empty))
            skipTo = end;
        else if (!closing && isOneOf(name, Hidden))
            skipTo = elementEnd(end, name);
        else if (closing && isOneOf(name, Hidden))
            skipTo = end;
        if (skipTo >= 0) {
            out += html.sliced(copied, i - copied);
            copied = i = skipTo;
            continue;
        }
        i = !closing && isOneOf(name, RawText) ? elementEnd(end, name) : end;
    }
    out += html.sliced(std::min(copied, html.size()));
    return out;
}

// HTML as Qt reads it, as pieces in base's format where the HTML sets none
// of its own. Every paragraph and every <br> ends a line; pictures are left
// out. Every piece belongs to the unit unit, or when that is -1 each stretch
// of one format with text is a unit of its own, numbered from nextUnit on.
void readHtml(const QString &html, const QTextCharFormat &base, int unit, int &nextUnit,
              QList<Piece> &pieces)
{
    OfflineDocument document;
    document.setHtml(browserHtml(html));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            pieces.append(lineBreak());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = base;
            format.merge(fragment.charFormat());
            int owner = unit; // a stretch of its own is a unit once it has text
            const QString text = fragment.text();
            qsizetype start = 0;
            for (qsizetype i = 0; i <= text.size(); ++i) {
                if (i < text.size() && text[i] != QChar::LineSeparator &&
                    text[i] != QChar::ObjectReplacementCharacter)
                    continue;
                if (i > start) {
                    if (owner < 0)
                        owner = nextUnit++;
                    pieces.append({text.sliced(start, i - start), format, owner, false});
                }
                if (i < text.size() && text[i] == QChar::LineSeparator)
                    pieces.append(lineBreak());
                start = i + 1;
            }
        }
    }
}

// The runs as pieces: each unit its text in its colour, read as HTML where
// html is set and it is more than one character and holds any; a blank in
// no colour, belonging to no unit. In the
// design's form a CR of a break is the <br> that ends a line, an LF only
// white space; in the others every break ends a line.
QList<Piece> runPieces(const QList<GradientRun> &runs, OutputForm form, bool html, int &units)
{
    QList<Piece> pieces;
    for (const GradientRun &run : runs) {
        if (run.lineBreak && form != OutputForm::FontTags) {
            pieces.append(lineBreak());
        } else if (run.lineBreak) {
            for (QChar c : run.text)
                pieces.append(c == u'\r' ? lineBreak() : Piece{QStringLiteral(" "), {}, -1, false});
        } else if (run.blank) {
            // Written without a colour of its own, it shows in the page's,
            // and is no unit.
            pieces.append({run.text, {}, -1, false});
        } else {
            QTextCharFormat format;
            format.setForeground(toQColor(run.colour));
            const int unit = units++;
            const bool markup = run.text.contains(u'<') || run.text.contains(u'&');
            if (html && markup && !isOneCharacter(run.text))
                readHtml(run.text, format, unit, units, pieces);
            else
                pieces.append({run.text, format, unit, false});
        }
    }
    return pieces;
}

// What a reader of BBCode or MFM found, as pieces: each stretch of one
// colour a unit, in the page's own colour where it has none.
QList<Piece> markupPieces(const QList<MarkupPiece> &read, int &units)
{
    QList<Piece> pieces;
    for (const MarkupPiece &piece : read) {
        if (piece.lineBreak) {
            pieces.append(lineBreak());
            continue;
        }
        QTextCharFormat format;
        if (piece.colour)
            format.setForeground(toQColor(*piece.colour));
        if (piece.style.bold)
            format.setFontWeight(QFont::Bold);
        format.setFontItalic(piece.style.italic);
        format.setFontUnderline(piece.style.underline);
        format.setFontStrikeOut(piece.style.strikeOut);
        pieces.append({piece.text, format, units++, false});
    }
    return pieces;
}

// White space as a browser shows it: every stretch of blanks, tabs and line
// feeds one blank, in the format of its first, and none at the start or
// the end of a line. A piece keeps its blanks inside it.
QList<Piece> shrinkWhiteSpace(const QList<Piece> &pieces)
{
    QList<Piece> out;
    out.reserve(pieces.size());
    bool lineStart = true;
    bool waiting = false;         // a blank waits for more text on its line
    std::optional<Piece> carried; // that blank, when an earlier piece began it
    for (const Piece &piece : pieces) {
        if (piece.lineBreak) {
            waiting = false;
            carried.reset();
            lineStart = true;
            out.append(piece);
            continue;
        }
        QString text;
        text.reserve(piece.text.size());
        for (QChar c : piece.text) {
            if (isHtmlSpace(c)) {
                waiting = !lineStart;
                continue;
            }
            if (waiting) {
                if (carried)
                    out.append(*carried);
                else
                    text += u' ';
                waiting = false;
                carried.reset();
            }
            text += c;
            lineStart = false;
        }
        if (waiting && !carried)
            carried = Piece{QStringLiteral(" "), piece.format, piece.unit, false};
        if (!text.isEmpty())
            out.append({text, piece.format, piece.unit, false});
    }
    return out;
}

// Writes pieces into a document, line by line, and records each unit's ink.
class PageWriter
{
public:
    PageWriter(PreviewPage &page, const QString &emojiFamily)
        : m_page(page)
        , m_cursor(page.document.get())
        , m_emojiFamily(emojiFamily)
    {}

    void write(const Piece &piece)
    {
        if (piece.lineBreak) {
            ++m_breaks;
            m_inkGoesOn = false;
            return;
        }
        if (piece.text.isEmpty())
            return;
        if (piece.unit != m_lastUnit)
            m_inkGoesOn = false;
        m_lastUnit = piece.unit;
        if (m_breaks > 0) {
            m_cursor.insertText(QString(m_breaks, QChar::ParagraphSeparator));
            m_breaks = 0;
        }
        // Emoji in the colour font, the rest as it stands; the ink is every
        // stretch from the first character to be read to the last, blanks
        // between them included.
        QTextCharFormat emojiFormat = piece.format;
        emojiFormat.setFontFamilies(QStringList{m_emojiFamily});
        Characters characters(piece.text);
        qsizetype start = 0;
        qsizetype pos = 0;
        bool emoji = false;
        qsizetype inkStart = -1;
        qsizetype inkEnd = -1;
        auto flush = [&](qsizetype end) {
            if (end > start)
                m_cursor.insertText(piece.text.sliced(start, end - start),
                                    emoji ? emojiFormat : piece.format);
            start = end;
        };
        const int base = m_cursor.position();
        for (QStringView c = characters.next(); !c.isEmpty(); c = characters.next()) {
            const bool isEmoji = !m_emojiFamily.isEmpty() && showsAsEmoji(c);
            if (isEmoji != emoji) {
                flush(pos);
                emoji = isEmoji;
            }
            const bool blank =
                std::all_of(c.begin(), c.end(), [](QChar ch) { return ch.isSpace(); });
            if (!isEmoji && !blank) {
                if (inkStart < 0 || inkEnd < 0)
                    inkStart = pos;
                inkEnd = pos + c.size();
            } else if (isEmoji) {
                if (inkStart >= 0)
                    addInk(piece, base + inkStart, inkEnd - inkStart);
                inkStart = inkEnd = -1;
                m_inkGoesOn = false;
            }
            pos += c.size();
        }
        flush(pos);
        if (inkStart >= 0)
            addInk(piece, base + inkStart, inkEnd - inkStart);
    }

    // A last break ends the last line; a browser starts no line after it.
    void finish()
    {
        if (m_breaks > 1)
            m_cursor.insertText(QString(m_breaks - 1, QChar::ParagraphSeparator));
        m_breaks = 0;
    }

private:
    // A unit's ink in one colour on one line is one stretch, whatever its
    // formats and the blanks in it.
    void addInk(const Piece &piece, qsizetype position, qsizetype length)
    {
        if (piece.unit < 0)
            return;
        if (m_page.units.size() <= piece.unit)
            m_page.units.resize(piece.unit + 1);
        const QColor colour = piece.format.hasProperty(QTextFormat::ForegroundBrush)
                                  ? piece.format.foreground().color()
                                  : QColor(Qt::black);
        const PageInk ink{int(position), int(length), fromQColor(colour)};
        QList<PageInk> &unit = m_page.units[piece.unit];
        if (m_inkGoesOn && !unit.isEmpty() && unit.back().colour == ink.colour)
            unit.back().length = ink.position + ink.length - unit.back().position;
        else
            unit.append(ink);
        m_inkGoesOn = true;
    }

    PreviewPage &m_page;
    QTextCursor m_cursor;
    QString m_emojiFamily;
    qsizetype m_breaks = 0;
    int m_lastUnit = -1;
    bool m_inkGoesOn = false; // the last unit's last stretch may grow
};

} // namespace

PreviewPage buildPreviewPage(const PreviewResult &result, const QString &emojiFamily,
                             const QFont &font, const std::atomic<bool> &cancel)
{
    PreviewPage page;
    page.document = std::make_unique<QTextDocument>();
    page.document->setUndoRedoEnabled(false);
    page.document->setDefaultFont(font);
    page.document->setDocumentMargin(PageMargin);
    if (result.overflow) {
        page.refused = true;
        return page;
    }
    page.length = resultLength(result.text, result.form);

    int units = 0;
    QList<Piece> pieces;
    const OutputForm form = result.form;
    // Misskey keeps a note's blanks; Qt's reading of HTML shrinks them
    // itself, and keeps them in <pre>.
    bool shrink = form != OutputForm::Mfm;
    // BBCode and MFM whose units hold markup that escaping did not write as
    // text are read as the destination reads them, across the units.
    const bool runsShowAsWritten =
        result.runs && (isHtmlForm(form) || result.options.escape ||
                        std::none_of(result.runs->begin(), result.runs->end(),
                                     [form](const GradientRun &run) {
                                         return !run.lineBreak && holdsMarkup(run.text, form);
                                     }));
    if (runsShowAsWritten) {
        const bool html = isHtmlForm(form) && !result.options.escape;
        pieces = runPieces(*result.runs, form, html, units);
    } else if (form == OutputForm::BBCode) {
        pieces = markupPieces(readBBCode(result.text), units);
    } else if (form == OutputForm::Mfm) {
        pieces = markupPieces(readMfm(result.text), units);
    } else if (const auto runs =
                   form == OutputForm::FontTags ? readFontMarkup(result.text) : std::nullopt) {
        // Escaped or not, read back the markup holds its text as HTML.
        pieces = runPieces(*runs, form, true, units);
    } else {
        readHtml(result.text, {}, -1, units, pieces);
        shrink = false;
    }
    if (shrink)
        pieces = shrinkWhiteSpace(pieces);
    page.units.resize(units);

    PageWriter writer(page, emojiFamily);
    for (const Piece &piece : std::as_const(pieces)) {
        if (cancel)
            break;
        writer.write(piece);
    }
    writer.finish();
    return page;
}
