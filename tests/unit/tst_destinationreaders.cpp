/*
 * Compares three accounts of the same text: the characters the gradient runs should show, those
 * the preview's document holds, and those the destination's reader reports. Each account is
 * brought to one list of strings, a character with its colour and style or a line break, so a
 * plain list comparison decides. The _data methods register their texts with ask while making
 * rows; the first readerShows of a test then runs the program for all the new texts, and later
 * rows find their answers by text. That shared store lives as long as the process, and a text must
 * be looked up in exactly the form in which it was registered.
 */
#include "formtests.h"
#include "gradient/characters.h"
#include "gradient/outputform.h"
#include "preview/previewpage.h"
#include "programrun.h"
#include "ui/design.h"

#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <map>

// Every form's result as its destination reads it, by the destination's own
// reader: the HTML forms by Debian's chromium (headless, each page in a
// frame), BBCode by @bbob/parser and MFM by mfm-js (npm, pinned in tests/js,
// run by node; tests/js/shown.mjs says how each draws what it read). What
// the generator writes shows the source, whatever the options, and the
// preview draws what the destination shows, converted or edited.

using namespace Qt::StringLiterals;

// Qt Test keeps column values in a type-erased store, so the types used in addColumn and QFETCH
// are made known to the meta-type system.
Q_DECLARE_METATYPE(OutputForm)
Q_DECLARE_METATYPE(GradientSettings)
Q_DECLARE_METATYPE(MarkupOptions)
Q_DECLARE_METATYPE(PreviewResult)

namespace {

// Passed as the third argument of settingsOf by the per-line modes, where the others pass 0.
constexpr qint16 PerLine = -1;

// A character, as each reader says what shows: "c RRGGBB flags".
QString shownCharacter(QStringView c, const QString &colour, const MarkupStyle &style)
{
    // The letters are added in the fixed order b, i, u, s, because the results are compared as
    // whole strings. A bold and underlined 太 in red gives "太 FF0000 bu", and one without styles
    // ends in "-".
    QString flags;
    if (style.bold)
        flags += u'b';
    if (style.italic)
        flags += u'i';
    if (style.underline)
        flags += u'u';
    if (style.strikeOut)
        flags += u's';
    return c.toString() + u' ' + colour + u' ' + (flags.isEmpty() ? u"-"_s : flags);
}

bool isBlankCharacter(QStringView c)
{
    // Blanks are left out of the lists built from the runs and from the page. The no-break space
    // and the ideographic space in the sources count as blanks too. An empty view would also pass,
    // but the callers' loops end before handing one over.
    return std::all_of(c.begin(), c.end(), [](QChar ch) { return ch.isSpace(); });
}

QStringList withoutTrailingBreaks(QStringList shown)
{
    // Applied to the runs, the page and the reader's answer alike, so a line end after the last
    // character makes no difference. Breaks at the start or in the middle stay and must match.
    while (!shown.isEmpty() && shown.back() == u"\n"_s)
        shown.removeLast();
    return shown;
}

// What the runs show where their markup keeps them as text: each character
// in its unit's colour, a line break where the form shows one (the design's
// form: at a CR, which is its <br>).
QStringList shownByTheRuns(const QList<GradientRun> &runs, OutputForm form)
{
    QStringList shown;
    for (const GradientRun &run : runs) {
        // A line break run adds at most one entry and none of its own characters. In the font form
        // a run holding a lone line feed adds nothing, so c and d in "c\nd" follow each other
        // directly, while the other forms put a break between them.
        if (run.lineBreak) {
            if (form != OutputForm::FontTags || run.text.contains(u'\r'))
                shown << u"\n"_s;
            continue;
        }
        // A character may span several UTF-16 units, so it is taken as a view from Characters; an
        // empty view marks the end. The runs carry no styles, hence the default style.
        Characters characters(run.text);
        for (QStringView c = characters.next(); !c.isEmpty(); c = characters.next()) {
            if (!isBlankCharacter(c))
                shown << shownCharacter(c, formatColourText(run.colour), {});
        }
    }
    return withoutTrailingBreaks(shown);
}

// What the preview's page shows: its lines, each character in its colour
// (noColour where it sets none) and style.
QStringList shownByThePage(const PreviewPage &page, const QString &noColour)
{
    QStringList shown;
    for (QTextBlock block = page.document->begin(); block.isValid(); block = block.next()) {
        // The break is put before each block but the first, so three blocks give two breaks and an
        // empty block still counts as a line.
        if (block != page.document->begin())
            shown << u"\n"_s;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // The property is tested rather than the brush, since a format without a foreground
            // still returns a default brush, and uncoloured text could not be told from text that
            // was given a colour.
            const QString colour = format.hasProperty(QTextFormat::ForegroundBrush)
                                       ? formatColourText(fromQColor(format.foreground().color()))
                                       : noColour;
            MarkupStyle style;
            // Weights from 600 up, demi-bold included, count as bold.
            style.bold = format.fontWeight() >= 600;
            style.italic = format.fontItalic();
            style.underline = format.fontUnderline();
            style.strikeOut = format.fontStrikeOut();
            const QString text = fragment.text();
            Characters characters(text);
            for (QStringView c = characters.next(); !c.isEmpty(); c = characters.next()) {
                if (!isBlankCharacter(c))
                    shown << shownCharacter(c, colour, style);
            }
        }
    }
    return withoutTrailingBreaks(shown);
}

PreviewPage buildPage(const PreviewResult &result)
{
    const std::atomic<bool> running = false;
    return buildPreviewPage(result, QString(), QFont(), running);
}

// The texts each reader is asked about, collected while the rows are made,
// and what it said of each, asked once for them all.
struct Reader {
    // The list only grows and keeps its order, so the texts from index asked onwards are those not
    // yet sent. Answers are stored under the full text, and error is handed to each run of the
    // program and reported to every later row.
    QStringList texts;
    std::map<QString, QStringList> shown;
    QString error;
    qsizetype asked = 0; // the texts asked about so far
};
Reader &reader(const QString &name)
{
    // A name seen for the first time gets an empty Reader. Map nodes do not move when others are
    // added, so a returned reference stays valid.
    static std::map<QString, Reader> readers;
    return readers[name];
}

// Both the registering and the looking up of an HTML text go through this wrapper, so any change
// to it alters both keys together. The line ends it adds stand outside the markup and are blanks
// to a browser.
QString pageOf(const QString &markup)
{
    return u"<html>\r\n"_s + markup + u"\r\n</html>\r\n"_s;
}

// Adds a text to what the reader of the form is to read: the saved page for
// the HTML forms, the text itself for the others.
QString ask(OutputForm form, const QString &markup)
{
    // The returned text is the key for readerShows, not always the markup itself: for the HTML
    // forms it is the whole page. Registering a text twice does nothing, so a test may call this
    // again just to get the key.
    const QString text = isHtmlForm(form) ? pageOf(markup) : markup;
    Reader &r = reader(isHtmlForm(form) ? u"html"_s : form == OutputForm::BBCode ? u"bbcode"_s
                                                                                : u"mfm"_s);
    if (!r.texts.contains(text))
        r.texts << text;
    return text;
}

// Expects a text that ask has registered. Returns nothing, with a reason in error, when no answer
// is stored for it.
std::optional<QStringList> readerShows(OutputForm form, const QString &text, QString &error)
{
    const QString name = isHtmlForm(form) ? u"html"_s
                         : form == OutputForm::BBCode ? u"bbcode"_s
                                                      : u"mfm"_s;
    Reader &r = reader(name);
    // With 3 texts already sent and 5 registered, the slice holds the last 2. The count moves on
    // before the program runs, so a failed run is not repeated for every row; the rows that follow
    // find no answer and report the stored error.
    if (r.asked < r.texts.size()) {
        const QStringList texts = r.texts.sliced(r.asked);
        r.asked = r.texts.size();
        const bool html = name == u"html"_s;
        const QStringList arguments =
            html ? QStringList{QStringLiteral(QUORVANE_JS "/browsershows.mjs"),
                               QStringLiteral(QUORVANE_CHROMIUM)}
                 : QStringList{QStringLiteral(QUORVANE_JS "/shown.mjs")};
        // The browser script gets a bare array of pages. The other script serves two forms, so its
        // input also names the form to read.
        const QByteArray input =
            html ? QJsonDocument(QJsonArray::fromStringList(texts)).toJson()
                 : QJsonDocument(QJsonObject{{u"form"_s, name},
                                             {u"texts"_s, QJsonArray::fromStringList(texts)}})
                       .toJson();
        const std::optional<QByteArray> output =
            runProgram(QStringLiteral(QUORVANE_NODE), arguments, input, r.error, 300000);
        if (output) {
            const QJsonArray all = QJsonDocument::fromJson(*output).array();
            // Answers are matched to texts by position, so the script must keep the order. If it
            // returns fewer, or output that is not a JSON array, the texts left over get no entry
            // and their rows fail below instead of comparing against an empty list.
            for (qsizetype i = 0; i < texts.size() && i < all.size(); ++i) {
                QStringList shown;
                for (const QJsonValue &v : all[i].toArray())
                    shown << v.toString();
                r.shown[texts[i]] = withoutTrailingBreaks(shown);
            }
        }
    }
    error = r.error;
    const auto found = r.shown.find(text);
    if (found == r.shown.end()) {
        // Covers a run that reported no error yet left this text unanswered, so the row does not
        // fail with an empty message.
        if (error.isEmpty())
            error = u"the reader said nothing of the text"_s;
        return std::nullopt;
    }
    return found->second;
}

// Three emoji joined by zero-width joiners, and below it two regional indicators that form one
// flag. Each shows as a single character made of several code points, which must not be cut when
// colours change from character to character.
const QString Family = QStringLiteral(u"\U0001F468\u200D\U0001F469\u200D\U0001F467");
const QString Flag = QStringLiteral(u"\U0001F1EF\U0001F1F5");

// The sources: the characters each form reads as markup, blanks, emoji and
// line breaks of every kind.
const std::pair<const char *, QString> Sources[] = {
    {"HTML", u"<b>太字</b>&amp;<i>斜</i> <script>x</script><!-- c -->&lt;"_s},
    {"BBCode", u"前[/color]後 [b]太[/b] [color=red]r[/color] a[[ ]]\r\nb[\r\nc=d]"_s},
    {"MFM", u"前]後 **太** $[x2 🍮] @ai #tag :smile: <plain>p</plain> `c` https://a.b/"_s},
    {"blanks and emoji", u"a  b\t\u00A0c\u3000"_s + Family + Flag + u"\u2764\uFE0F"_s},
    {"line breaks", u"a\r\nb\rc\nd\r\n\r\ne"_s},
};

// The modes: per character, per line, fold-back with steps, and one colour,
// in which every neighbour can be merged.
const std::pair<const char *, GradientSettings> Modes[] = {
    {"per character", settingsOf(0, 0, 0)},
    {"per line", settingsOf(0, 0, PerLine)},
    {"fold-back and steps", settingsOf(1, 4, 0)},
    {"one colour", settingsOf(0, 0, 0, {0x12, 0x34, 0x56}, {0x12, 0x34, 0x56})},
    {"one colour per line", settingsOf(0, 0, PerLine, {0xC0, 0x10, 0x10}, {0xC0, 0x10, 0x10})},
};

// The order matters: the converted preview rows pick BBCode and MFM as entries 2 and 3.
const std::pair<const char *, OutputForm> Forms[] = {{"font", OutputForm::FontTags},
                                                     {"span", OutputForm::SpanStyles},
                                                     {"bbcode", OutputForm::BBCode},
                                                     {"mfm", OutputForm::Mfm}};

} // namespace

class tst_DestinationReaders : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in this order, each _data method just before its test. Texts
    // registered for a later test are therefore not part of an earlier run, and a reader may be
    // started again for them.
    void resultShowsTheSource_data();
    void resultShowsTheSource();
    void previewDrawsWhatTheDestinationShows_data();
    void previewDrawsWhatTheDestinationShows();
    void previewReadsAPageAsABrowser_data();
    void previewReadsAPageAsABrowser();
};

void tst_DestinationReaders::resultShowsTheSource_data()
{
    QTest::addColumn<OutputForm>("form");
    QTest::addColumn<QString>("source");
    QTest::addColumn<GradientSettings>("settings");
    QTest::addColumn<bool>("escape");

    // Makes 4 * 5 * 5 * 2 = 200 rows. Merging is not a column, because each row compares the
    // merged result with the unmerged one; both are registered here so that a single run of the
    // reader covers them.
    for (const auto &[formName, form] : Forms) {
        for (const auto &[sourceName, source] : Sources) {
            for (const auto &[modeName, settings] : Modes) {
                const GradientRuns runs = gradientRuns(source, settings);
                for (bool escape : {false, true}) {
                    for (bool merge : {false, true})
                        ask(form, writeMarkup(runs.runs, form, MarkupOptions{escape, merge}));
                    QTest::addRow("%s, %s, %s%s", formName, sourceName, modeName,
                                  escape ? ", escaped" : "")
                        << form << source << settings << escape;
                }
            }
        }
    }
}

// No option changes what the text shows: merged, the result shows what it
// shows unmerged; escaped, it shows the source in the gradient's colours.
void tst_DestinationReaders::resultShowsTheSource()
{
    QFETCH(OutputForm, form);
    QFETCH(QString, source);
    QFETCH(GradientSettings, settings);
    QFETCH(bool, escape);

    const GradientRuns runs = gradientRuns(source, settings);
    QVERIFY(!runs.overflow);
    QString error;
    // Writes the same markup as the _data method did, so ask finds it registered and merely
    // returns the key. Were the two to differ, for example in their options, the new text would
    // start another run of the program in the middle of the rows.
    const QString apart = ask(form, writeMarkup(runs.runs, form, MarkupOptions{escape, false}));
    const QString merged = ask(form, writeMarkup(runs.runs, form, MarkupOptions{escape, true}));
    const std::optional<QStringList> shownApart = readerShows(form, apart, error);
    QVERIFY2(shownApart, qPrintable(error));
    const std::optional<QStringList> shownMerged = readerShows(form, merged, error);
    QVERIFY2(shownMerged, qPrintable(error));
    // Holds for unescaped results too: markup in the source may change what shows, but it must do
    // so in the same way merged and unmerged.
    QCOMPARE(*shownMerged, *shownApart);
    // Unescaped, the source's own markup may be obeyed, so its characters need not all show: a [b]
    // read as a tag makes the text bold and leaves no bracket. Only the escaped result can be held
    // against the runs.
    if (escape)
        QCOMPARE(*shownApart, shownByTheRuns(runs.runs, form));
}

void tst_DestinationReaders::previewDrawsWhatTheDestinationShows_data()
{
    QTest::addColumn<OutputForm>("form");
    QTest::addColumn<PreviewResult>("result");

    // Sets the text and the form but no runs, as for a result typed by hand, so the preview has
    // only the markup to go by. The rows carry no expected output; the reader's answer is the
    // expectation, and the row name says what is being tried.
    auto edited = [](const char *name, OutputForm form, const QString &text) {
        PreviewResult result;
        result.text = text;
        result.form = form;
        ask(form, text);
        QTest::newRow(name) << form << result;
    };
    const OutputForm B = OutputForm::BBCode;
    const OutputForm M = OutputForm::Mfm;
    edited("bbcode: a stray close ends the colour", B, u"[color=#FF0000]前[/color]後 [b]太[/b][/color]"_s);
    edited("bbcode: a named colour", B, u"[color=red]名[/color] [color=Orange]o[/color]"_s);
    edited("bbcode: the styles", B, u"[b]太[/b][i]斜[/i][u]下[/u][s]消[/s]"_s);
    edited("bbcode: a close that closes the inner tag", B, u"[color=#F00]a[b]b[/color]c[/b]"_s);
    edited("bbcode: a tag left open", B, u"[b]x [color=#00FF00]y"_s);
    edited("bbcode: a close without its open", B, u"a[/b]c[/color]d"_s);
    edited("bbcode: a tag no forum draws", B, u"[z]x[/z] [size=5]s[/size]"_s);
    edited("bbcode: a link and a picture", B,
           u"[url=https://example.com]link[/url] [url]https://a.b[/url][img]https://a.b/c.png[/img]after"_s);
    edited("bbcode: case", B, u"[COLOR=#ff00ff]x[/Color] [B]y[/B]"_s);
    edited("bbcode: nested colours", B, u"[color=#0000FF]a[color=#FF0000]b[/color]c[/color]"_s);
    edited("bbcode: line breaks", B, u"[color=#FF0000]a\r\nb[/color]\rc\nd"_s);
    edited("bbcode: quoted and bad values", B,
           u"[color=\"#00FF00\"]q[/color][color=#12345]b[/color][color=#FF000080]h[/color]"_s);
    edited("bbcode: brackets", B, u"[[b]]x[[/b]] [color=#FF0000]a[[/color][color=#FF0000]b][/color]"_s);
    edited("mfm: a ] ends the function", M, u"$[fg.color=ff0000 前]後 **太**]"_s);
    edited("mfm: the styles", M,
           u"**bold** *it* _it_ __b u__ ~~st~~ <s>s</s> <i>i</i> <b>b</b> <small>sm</small> ***big***"_s);
    edited("mfm: functions", M,
           u"$[fg.color=f00 a $[x2 b]] $[fg.color=f00 c $[foo d]] $[bg.color=ff0 黄] $[fg e]"_s);
    edited("mfm: colour values", M,
           u"$[fg.color=0f08 w]$[fg.color=12345 x]$[fg.color=zzz y]$[fg.color=00ff00 z]"_s);
    edited("mfm: links in their own colour", M,
           u"$[fg.color=00f @ai さん #tag :smile: https://example.com/x. [l](https://a.b)]"_s);
    edited("mfm: plain, code and math", M, u"<plain>**x** $[x2 y]</plain> `c*d*` \\(x\\)"_s);
    edited("mfm: blocks", M, u"a\r\n> quote **q**\r\nb\n<center>c</center>\nmisskey 検索\n```\ncode\n```"_s);
    edited("mfm: a function left open", M, u"$[fg.color=f00 a\r\nb"_s);
    edited("mfm: a bold left open takes the rest as text", M, u"**a $[fg.color=f00 b]"_s);
    edited("mfm: keycaps and words", M, u"#\uFE0F\u20E3 1\uFE0F\u20E3 x@ai a_b_ $[fg.color=f00 a]b]"_s);

    // Converted: the preview's page from the runs, or read from the markup
    // where the units hold markup that escaping left as it stands.
    for (const auto &[formName, form] : {Forms[2], Forms[3]}) {
        for (const auto &[sourceName, source] : Sources) {
            for (const auto &[modeName, settings] : Modes) {
                const GradientRuns runs = gradientRuns(source, settings);
                for (bool escape : {false, true}) {
                    for (bool merge : {false, true}) {
                        PreviewResult result;
                        // Unlike the edited rows, these fill in the options and the runs as well.
                        // The text has to be written from those same runs and options, or the
                        // preview and the reader would be given different results.
                        result.options = MarkupOptions{escape, merge};
                        result.form = form;
                        result.runs = runs.runs;
                        result.text = writeMarkup(runs.runs, form, result.options);
                        ask(form, result.text);
                        QTest::addRow("%s converted, %s, %s%s%s", formName, sourceName, modeName,
                                      escape ? ", escaped" : "", merge ? ", merged" : "")
                            << form << result;
                    }
                }
            }
        }
    }
}

void tst_DestinationReaders::previewDrawsWhatTheDestinationShows()
{
    QFETCH(OutputForm, form);
    QFETCH(PreviewResult, result);

    QString error;
    // The text itself serves as the key, since ask wraps only the HTML forms and all rows here are
    // BBCode or MFM.
    const std::optional<QStringList> shown = readerShows(form, result.text, error);
    QVERIFY2(shown, qPrintable(error));
    // Text without a colour is written as "-" here, so that it matches the reader only where the
    // reader found none either. Black set by a tag gives 000000 and stays distinct.
    QCOMPARE(shownByThePage(buildPage(result), u"-"_s), *shown);
}

void tst_DestinationReaders::previewReadsAPageAsABrowser_data()
{
    QTest::addColumn<PreviewResult>("result");

    // The form defaults to the font form and travels inside the result, so it needs no column of
    // its own. Here ask registers the whole page, not the bare markup.
    auto edited = [](const char *name, const QString &text,
                     OutputForm form = OutputForm::FontTags) {
        PreviewResult result;
        result.text = text;
        result.form = form;
        ask(form, text);
        QTest::newRow(name) << result;
    };
    edited("a style sheet's link", u"<font color=#FF0000>red<link rel=stylesheet href=s.css>still red</font>"_s);
    edited("a link first", u"<link rel=stylesheet href=s.css>after link"_s);
    edited("a link with an end tag", u"a<link>b</link>c"_s);
    edited("a meta", u"<font color=#00FF00>g<meta name=x content=y>h</font>"_s);
    edited("a meta with an end tag", u"a<meta>b</meta>c"_s);
    edited("a base", u"<base href=x>after base"_s);
    edited("a style", u"a<style>p { color: red }</style>b"_s);
    edited("a style left open", u"a<style>p { color: red }"_s);
    edited("a script", u"a<script>var x = '<b>';</script>b"_s);
    edited("a title", u"a<title>t</title>b"_s);
    edited("a head tag", u"a<head>h</head>b"_s);
    edited("a template", u"a<template>t</template>b"_s);
    edited("a noscript", u"a<noscript>n</noscript>b"_s);
    edited("unknown elements", u"<foo>unknown</foo> <x-y>custom</x-y> z"_s);
    edited("a tag inside a style is text of the style", u"a<style><link></style>b"_s);
    edited("a link in a comment", u"a<!-- <link> -->b"_s);
    edited("a quoted > in a link", u"a<link title=\"x>y\">b"_s);
    edited("styles", u"<b>a</b> <i>b</i> <u>c</u> <s>d</s> <strong>e</strong> <em>f</em>"_s);
    edited("the design's markup with a link inside",
           u"<font color=#FF0000>a</font><font color=#0000FF>b<link rel=stylesheet>c</font><br>\r\n<font color=#00FF00>d</font>"_s);
    // The one row that names its form, to put a result in the span form through the same check.
    edited("HTML5 with a meta inside",
           u"<span style=\"color:#FF0000\">a<meta charset=utf-8>b</span><br>\r\n"_s,
           OutputForm::SpanStyles);
}

// An edited result is read as a browser reads the saved page: a <link>,
// <style>, <meta> or unknown element hides no text.
void tst_DestinationReaders::previewReadsAPageAsABrowser()
{
    QFETCH(PreviewResult, result);

    QString error;
    // The page is wrapped again to get the key under which it was registered. The browser reads
    // the whole page while the preview is given the bare markup, and both must show the same.
    const std::optional<QStringList> shown = readerShows(result.form, pageOf(result.text), error);
    QVERIFY2(shown, qPrintable(error));
    // Text without a colour counts as black here, because the browser reports the colour it draws
    // with, whether or not the markup sets one.
    QCOMPARE(shownByThePage(buildPage(result), u"000000"_s), *shown);
}

// The preview's text document and fonts need a GUI application, which this macro creates before
// the tests run.
QTEST_MAIN(tst_DestinationReaders)
#include "tst_destinationreaders.moc"
