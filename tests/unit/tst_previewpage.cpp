#include "gradient/gradient.h"
#include "gradient/outputform.h"
#include "preview/emoji.h"
#include "preview/previewpage.h"

#include <QFont>
#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;

// The page of a result as its destination shows it, without a window: what
// the text reads as, line by line, and which stretches of it a reader must
// read in which colour.
class tst_PreviewPage : public QObject
{
    Q_OBJECT

private slots:
    void page_data();
    void page();
    void emoji_data();
    void emoji();
    void cancelledBuildStops();
};

namespace {

// A row's result: a source converted, with its runs, or a result text that
// the user edited, without; in its output form.
struct Source {
    QString text;
    bool runs = true; // the text is a source to convert, not a result
    bool perLine = false;
    OutputForm form = OutputForm::FontTags;
    MarkupOptions options;
    bool blanks = false; // 空白に色を付けない
};

GradientSettings settingsOf(const Source &source)
{
    GradientSettings settings{{0, 0, 0}, {255, 255, 255}, 0, 0, qint16(source.perLine ? -1 : 0)};
    settings.blanksUncoloured = source.blanks;
    return settings;
}

PreviewResult resultOf(const Source &source)
{
    PreviewResult result;
    result.form = source.form;
    result.options = source.options;
    if (!source.runs) {
        result.text = source.text;
        return result;
    }
    const GradientRuns runs = gradientRuns(source.text, settingsOf(source));
    Q_ASSERT(!runs.overflow);
    result.runs = runs.runs;
    result.text = writeMarkup(runs.runs, source.form, source.options);
    return result;
}

// The page's lines, joined by "/".
QString lines(const QTextDocument &document)
{
    QStringList out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        out << block.text();
    return out.join(u'/');
}

// The ink of every unit in order: its characters and colour; "|" between
// units, "+" between the stretches of one unit, "-" for a unit without ink.
QString ink(const PreviewPage &page)
{
    QStringList units;
    for (const QList<PageInk> &unit : page.units) {
        QStringList stretches;
        for (const PageInk &stretch : unit) {
            QTextCursor cursor(page.document.get());
            cursor.setPosition(stretch.position);
            cursor.setPosition(stretch.position + stretch.length, QTextCursor::KeepAnchor);
            stretches << cursor.selectedText() + u' ' + formatColourText(stretch.colour);
        }
        units << (stretches.isEmpty() ? u"-"_s : stretches.join(u'+'));
    }
    return units.join(u'|');
}

PreviewPage build(const PreviewResult &result, const QString &emojiFamily = {})
{
    const std::atomic<bool> running = false;
    return buildPreviewPage(result, emojiFamily, QFont(), running);
}

} // namespace

Q_DECLARE_METATYPE(Source)

void tst_PreviewPage::page_data()
{
    QTest::addColumn<Source>("source");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("ink");

    auto converted = [](const QString &text, OutputForm form = OutputForm::FontTags,
                        MarkupOptions options = {}) {
        return Source{text, true, false, form, options};
    };
    auto perLine = [](const QString &text, OutputForm form = OutputForm::FontTags,
                      MarkupOptions options = {}) {
        return Source{text, true, true, form, options};
    };
    auto edited = [](const QString &text, OutputForm form = OutputForm::FontTags) {
        return Source{text, false, false, form, {}};
    };
    const MarkupOptions escaped{true, false};
    const MarkupOptions merged{false, true};

    QTest::newRow("per character")
        << converted(u"abc"_s) << u"abc"_s << u"a 000000|b 808080|c FFFFFF"_s;
    QTest::newRow("nothing") << converted(QString()) << QString() << QString();
    // The line breaks as the design's HTML has them: a CR is a <br>, an LF
    // only a new line of the markup, which a browser shows as a blank.
    QTest::newRow("CR LF ends a line")
        << converted(u"ab\r\ncd"_s) << u"ab/cd"_s << u"a 000000|b 555555|c AAAAAA|d FFFFFF"_s;
    QTest::newRow("a lone CR ends a line")
        << converted(u"a\rb"_s) << u"a/b"_s << u"a 000000|b FFFFFF"_s;
    QTest::newRow("a lone LF is a blank")
        << converted(u"a\nb"_s) << u"a b"_s << u"a 000000|b FFFFFF"_s;
    QTest::newRow("an empty line between two")
        << converted(u"a\r\n\r\nb"_s) << u"a//b"_s << u"a 000000|b FFFFFF"_s;
    QTest::newRow("a break first starts with an empty line")
        << converted(u"\r\na"_s) << u"/a"_s << u"a 000000"_s;
    // As in a browser, the last <br> ends the last line and starts none.
    QTest::newRow("a break last adds no line") << converted(u"a\r\n"_s) << u"a"_s << u"a 000000"_s;
    QTest::newRow("two breaks last add one")
        << converted(u"a\r\n\r\n"_s) << u"a/"_s << u"a 000000"_s;
    QTest::newRow("blanks shrink to one, which has nothing to read")
        << converted(u"a  \tb"_s) << u"a b"_s << u"a 000000|-|-|-|b FFFFFF"_s;
    QTest::newRow("no blank at the start or the end of a line")
        << converted(u" a \r\n b "_s) << u"a/b"_s << u"-|a 333333|-|-|b CCCCCC|-"_s;
    QTest::newRow("a no-break and an ideographic space stay, with nothing to read")
        << converted(u"a\u00A0\u3000b"_s) << u"a\u00A0\u3000b"_s << u"a 000000|-|-|b FFFFFF"_s;
    QTest::newRow("Japanese") << converted(u"あいう"_s) << u"あいう"_s
                              << u"あ 000000|い 808080|う FFFFFF"_s;
    QTest::newRow("a letter with its mark is one unit")
        << converted(u"e\u0301x"_s) << u"e\u0301x"_s << u"e\u0301 000000|x FFFFFF"_s;
    // Per character a tag is split, and a browser shows its characters.
    QTest::newRow("per character, < and & stand for themselves")
        << converted(u"<b>&amp;"_s) << u"<b>&amp;"_s
        << u"< 000000|b 242424|> 494949|& 6D6D6D|a 929292|m B6B6B6|p DBDBDB|; FFFFFF"_s;
    QTest::newRow("per line") << perLine(u"one\r\ntwo\r\nthree"_s) << u"one/two/three"_s
                              << u"one 000000|two 808080|three FFFFFF"_s;
    QTest::newRow("per line, an empty line is an empty unit")
        << perLine(u"a\r\n\r\nb"_s) << u"a//b"_s << u"a 000000|-|b FFFFFF"_s;
    QTest::newRow("per line, blanks inside a line shrink")
        << perLine(u"  a   b  "_s) << u"a b"_s << u"a b 000000"_s;
    // Per line the user's own HTML keeps working, as in a browser.
    QTest::newRow("per line, HTML inside a line")
        << perLine(u"<b>bold</b> &amp; <font color=#00FF00>green</font>\r\nx"_s)
        << u"bold & green/x"_s << u"bold & 000000+green 00FF00|x FFFFFF"_s;
    QTest::newRow("per line, a <br> inside a line")
        << perLine(u"a<br>b&lt;\r\nc"_s) << u"a/b<"_s.append(u"/c"_s)
        << u"a 000000+b< 000000|c FFFFFF"_s;
    QTest::newRow("per line, a picture is never loaded")
        << perLine(u"<img src=\"file:///dev/zero\">x"_s) << u"x"_s << u"x 000000"_s;

    // A result that the user edited: the design's markup read back...
    QTest::newRow("edited, the design's markup")
        << edited(u"<font color=#ff0000>a</font><font color=#FF0000>b</font><br>\r\n"
                  "<font color=#0000FF>c</font>"_s)
        << u"ab/c"_s << u"a FF0000|b FF0000|c 0000FF"_s;
    // ... or read as HTML, each stretch of one format a unit.
    QTest::newRow("edited into other HTML")
        << edited(u"<b>a</b> <span style=\"color:#00ff00\">b</span><br><i>c</i>"_s) << u"a b/c"_s
        << u"a 000000|-|b 00FF00|c 000000"_s;
    QTest::newRow("edited, the design's markup in short colours")
        << edited(u"<font color=#F00>a</font><font color=#00f>b</font>"_s) << u"ab"_s
        << u"a FF0000|b 0000FF"_s;
    QTest::newRow("edited into plain text")
        << edited(u"plain\r\ntext"_s) << u"plain text"_s << u"plain text 000000"_s;
    QTest::newRow("the overflow message")
        << edited(OverflowMessage) << OverflowMessage << OverflowMessage + u" 000000"_s;
    QTest::newRow("the overflow message, BBCode")
        << edited(OverflowMessage, OutputForm::BBCode) << OverflowMessage
        << OverflowMessage + u" 000000"_s;
    QTest::newRow("edited, a picture is never loaded")
        << edited(u"<img src=\"file:///dev/zero\"><font color=red>x</font>"_s) << u"x"_s
        << u"x FF0000"_s;

    // The other forms. Escaped, HTML inside a line is text.
    QTest::newRow("the design's form escaped")
        << perLine(u"<b>x</b> &amp;"_s, OutputForm::FontTags, escaped) << u"<b>x</b> &amp;"_s
        << u"<b>x</b> &amp; 000000"_s;
    QTest::newRow("the design's form merged")
        << converted(u"a\r\nb\r\nc"_s, OutputForm::FontTags, merged) << u"a/b/c"_s
        << u"a 000000|b 808080|c FFFFFF"_s;
    // In the other forms every break ends a line, a lone LF too.
    QTest::newRow("HTML5") << converted(u"a\nb  c"_s, OutputForm::SpanStyles) << u"a/b c"_s
                           << u"a 000000|b 404040|-|-|c FFFFFF"_s;
    QTest::newRow("HTML5 per line, escaped")
        << perLine(u"<i>i</i>\r\nx"_s, OutputForm::SpanStyles, escaped) << u"<i>i</i>/x"_s
        << u"<i>i</i> 000000|x FFFFFF"_s;
    QTest::newRow("BBCode, blanks shrunk as on a forum's page")
        << converted(u"a  b\rc"_s, OutputForm::BBCode) << u"a b/c"_s
        << u"a 000000|-|-|b BFBFBF|c FFFFFF"_s;
    // Not escaped, BBCode inside a line is drawn as a forum draws it.
    QTest::newRow("BBCode per line, its own tags drawn")
        << perLine(u"[b]x[/b]\r\ny"_s, OutputForm::BBCode) << u"x/y"_s
        << u"x 000000|y FFFFFF"_s;
    QTest::newRow("BBCode per line, escaped, its tags as they stand")
        << perLine(u"[b]x[/b]\r\ny"_s, OutputForm::BBCode, escaped) << u"[b]x[/b]/y"_s
        << u"[b]x[/b] 000000|y FFFFFF"_s;
    QTest::newRow("MFM, blanks kept as in a note")
        << converted(u"a  b\nc"_s, OutputForm::Mfm) << u"a  b/c"_s
        << u"a 000000|-|-|b BFBFBF|c FFFFFF"_s;
    QTest::newRow("HTML5 edited") << edited(u"<span style=\"color:#FF0000\">a</span><br>\r\n"
                                            "<span style=\"color:#00FF00\">&lt;b</span>"_s,
                                            OutputForm::SpanStyles)
                                  << u"a/<b"_s << u"a FF0000|<b 00FF00"_s;
    QTest::newRow("BBCode edited")
        << edited(u"[color=#FF0000]a[/color]  [color=#00F]b\r\nc[/color]"_s, OutputForm::BBCode)
        << u"a b/c"_s << u"a FF0000|-|b 0000FF|c 0000FF"_s;
    // Blanks left without a colour are no units: they show in the page's
    // own colour, and the gradient spreads over the rest.
    QTest::newRow("blanks without a colour")
        << Source{u"a \u3000\tb"_s, true, false, OutputForm::FontTags, {}, true}
        << u"a \u3000 b"_s << u"a 000000|b FFFFFF"_s;
    QTest::newRow("blanks without a colour, merged")
        << Source{u"ab  c"_s, true, false, OutputForm::SpanStyles, merged, true} << u"ab c"_s
        << u"a 000000|b 808080|c FFFFFF"_s;
    QTest::newRow("MFM per line, a line of blanks without a colour")
        << Source{u"one\r\n \u3000\r\ntwo"_s, true, true, OutputForm::Mfm, {}, true}
        << u"one/ \u3000/two"_s << u"one 000000|two FFFFFF"_s;
    QTest::newRow("MFM edited") << edited(
                                       u"$[fg.color=FF0000 a]  $[x2 b]\r\n$[fg.color=00FF00 c]"_s,
                                       OutputForm::Mfm)
                                << u"a  b/c"_s << u"a FF0000|b 000000|c 00FF00"_s;
}

void tst_PreviewPage::page()
{
    QFETCH(Source, source);
    QFETCH(QString, lines);
    QFETCH(QString, ink);

    const PreviewResult result = resultOf(source);
    const PreviewPage page = build(result);
    QCOMPARE(::lines(*page.document), lines);
    QCOMPARE(::ink(page), ink);

    // The markup of the runs, read back as an edited result would be, makes
    // the same page; in the design's form, where the markup keeps every unit,
    // with the same units too.
    if (result.runs) {
        PreviewResult read = result;
        read.runs.reset();
        const PreviewPage again = build(read);
        QCOMPARE(::lines(*again.document), lines);
        if (source.form == OutputForm::FontTags && !source.options.mergeSameColours)
            QCOMPARE(::ink(again), ink);
    }
}

void tst_PreviewPage::emoji_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<bool>("emoji");

    QTest::newRow("a letter") << u"a"_s << false;
    QTest::newRow("a kanji") << u"字"_s << false;
    QTest::newRow("a digit") << u"1"_s << false;
    QTest::newRow("grinning face") << u"\U0001F600"_s << true;
    QTest::newRow("a flag") << u"\U0001F1EF\U0001F1F5"_s << true;
    QTest::newRow("a family, joined") << u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s << true;
    QTest::newRow("a heart, text by default") << u"\u2764"_s << false;
    QTest::newRow("a heart asked as picture") << u"\u2764\uFE0F"_s << true;
    QTest::newRow("a face asked as text") << u"\U0001F600\uFE0E"_s << false;
    QTest::newRow("a hand with a skin tone") << u"\u270C\U0001F3FD"_s << true;
    QTest::newRow("a keycap") << u"1\uFE0F\u20E3"_s << true;
}

void tst_PreviewPage::emoji()
{
    QFETCH(QString, character);
    QFETCH(bool, emoji);
    QCOMPARE(showsAsEmoji(character), emoji);

    // With a colour emoji font, an emoji is drawn in it and has no ink: it
    // carries its own colours. Without one it is drawn like a letter.
    const QString source = u"a"_s + character;
    const PreviewResult result = resultOf(Source{source, true, false, OutputForm::FontTags, {}});
    QVERIFY(result.runs);
    const PreviewPage withFont = build(result, u"Noto Color Emoji"_s);
    const QString inked = u"a 000000|"_s + character + u" FFFFFF"_s;
    QCOMPARE(ink(withFont), emoji ? u"a 000000|-"_s : inked);
    QTextCursor last(withFont.document.get());
    last.movePosition(QTextCursor::End);
    QCOMPARE(last.charFormat().fontFamilies().toStringList().contains(u"Noto Color Emoji"_s),
             emoji);
    QCOMPARE(ink(build(result)), inked);
}

void tst_PreviewPage::cancelledBuildStops()
{
    const std::atomic<bool> cancelled = true;
    const PreviewPage page =
        buildPreviewPage(resultOf(Source{u"abc"_s, true, false, OutputForm::FontTags, {}}),
                         QString(), QFont(), cancelled);
    QVERIFY(page.document->isEmpty());
}

QTEST_MAIN(tst_PreviewPage)
#include "tst_previewpage.moc"
