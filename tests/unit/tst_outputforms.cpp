/*
 * Checks four output forms of one gradient, font tags, span styles, BBCode and MFM, by comparing
 * the markup made for short sources with markup assembled by hand. Most tests are pairs, a
 * function that fills a table of rows and one that runs once for each row, sharing nothing but the
 * constants and element builders below. Source and settings go through generateMarkup, or through
 * gradientRuns and then a single writer, where the stages are to be told apart. The BBCode and MFM
 * readers are then tried on the writers' output, on documented examples and in the conversion to
 * clipboard HTML.
 */
#include "gradient/bbcodemarkup.h"
#include "gradient/fontmarkup.h"
#include "gradient/gradient.h"
#include "gradient/mfmmarkup.h"
#include "gradient/outputform.h"
#include "gradient/spanmarkup.h"
#include "formtests.h"

#include <QStringList>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

// Qt needs these types known to its meta-type system before they can be test columns fetched with
// QFETCH. The macro specialises a template, so it stands at global scope, ahead of the unnamed
// namespace and of the first use as a column.
Q_DECLARE_METATYPE(OutputForm)
Q_DECLARE_METATYPE(GradientSettings)
Q_DECLARE_METATYPE(MarkupOptions)

namespace {

// The third argument of settingsOf: with this value a unit is a whole line, with 0 a single
// character. It has the type that GenerateGradientMarkup takes.
constexpr qint16 PerLine = -1;
const QString CrLf = QStringLiteral("\r\n");
// What a CR LF of the source becomes in the HTML forms: the <br> draws the break, the CR LF only
// breaks the line of the markup.
const QString Br = QStringLiteral("<br>\r\n");

// No fold-back, no steps, per character. The rows that use it expect black to white, so three
// units give 000000, 808080 and FFFFFF: the middle one is 127.5, rounded up to 128, which is 80 in
// hexadecimal.
const GradientSettings Defaults = settingsOf(0, 0, 0);
const GradientSettings Lines = settingsOf(0, 0, PerLine);
const MarkupOptions Plain{};
// Designated initialisers must follow the order in which the fields are declared, so escape comes
// before mergeSameColours wherever both are set.
const MarkupOptions Escaped{.escape = true};
const MarkupOptions Merged{.mergeSameColours = true};
const MarkupOptions EscapedMerged{.escape = true, .mergeSameColours = true};

// One element of each form.
QString font(const char *colour, const QString &text)
{
    // The colour is filled in before the text is joined on, so a "%1" in the text would stay as it
    // is. The colour must be given in upper-case digits, since the rows compare exact strings.
    return QStringLiteral("<font color=#%1>").arg(QLatin1String(colour)) + text +
           QStringLiteral("</font>");
}
QString span(const char *colour, const QString &text)
{
    return QStringLiteral("<span style=\"color:#%1\">").arg(QLatin1String(colour)) + text +
           QStringLiteral("</span>");
}
QString bb(const char *colour, const QString &text)
{
    return QStringLiteral("[color=#%1]").arg(QLatin1String(colour)) + text +
           QStringLiteral("[/color]");
}
QString mfm(const char *colour, const QString &text)
{
    // The space after the colour belongs to the syntax: it ends the function's arguments, and its
    // content begins right behind it.
    return QStringLiteral("$[fg.color=%1 ").arg(QLatin1String(colour)) + text + u']';
}
QString plain(const QString &text)
{
    // Wraps the text as it is, without cutting a </plain> inside it. Rows with such a text write
    // out the cut result by hand instead.
    return QStringLiteral("<plain>") + text + QStringLiteral("</plain>");
}

// Three emoji held together by two zero-width joiners: five code points and eight UTF-16 code
// units, yet one grapheme cluster. Splitting it by code unit or code point would break the
// picture.
const QString Family = QStringLiteral(u"\U0001F468\u200D\U0001F469\u200D\U0001F467");
// A base emoji and a skin tone modifier, two code points in four code units, which must stay
// together to take one colour.
const QString ThumbSkinTone = QStringLiteral(u"\U0001F44D\U0001F3FD");
// Two regional indicators, which show as one flag only as a pair.
const QString Flag = QStringLiteral(u"\U0001F1EF\U0001F1F5");

} // namespace

// Qt Test runs the private slots as tests, and calls a slot whose name ends in _data before its
// namesake to fill the table. A new pair must keep that naming, or its rows are not used.
class tst_OutputForms : public QObject
{
    Q_OBJECT

private slots:
    void forms_data();
    void forms();
    void designFormUnchangedByDefaults_data();
    void designFormUnchangedByDefaults();
    void defaults();
    void limitHoldsForEveryForm_data();
    void limitHoldsForEveryForm();
    void mfmPlainText_data();
    void mfmPlainText();
    void readsBackWhatItWrote_data();
    void readsBackWhatItWrote();
    void bbcodeAsDocumented_data();
    void bbcodeAsDocumented();
    void mfmAsDocumented_data();
    void mfmAsDocumented();
    void clipboardHtml_data();
    void clipboardHtml();
};

// Each row is a form, a source, settings, options and the exact markup wanted. The expected
// colours also show how many units were counted: one more or one fewer would shift the shades
// between the two ends.
void tst_OutputForms::forms_data()
{
    // Values are streamed into a row in the order of these columns and must have their types. A
    // plain string literal is the exception that Qt stores as a QString.
    QTest::addColumn<OutputForm>("form");
    QTest::addColumn<QString>("source");
    QTest::addColumn<GradientSettings>("settings");
    QTest::addColumn<MarkupOptions>("options");
    QTest::addColumn<QString>("markup");

    const auto F = OutputForm::FontTags;
    const auto S = OutputForm::SpanStyles;
    const auto B = OutputForm::BBCode;
    const auto M = OutputForm::Mfm;
    // The arguments are fold-back, step count and per line, in that order. Fold-back runs to the
    // second colour and returns, so five units peak at the third.
    const GradientSettings fold = settingsOf(1, 0, 0);
    // With two steps the units alternate between the two end colours.
    const GradientSettings twoSteps = settingsOf(0, 2, 0);
    // Equal end colours give every unit the same colour, so the merging rows below depend only on
    // what keeps units apart, not on the gradient.
    const GradientSettings red = settingsOf(0, 0, 0, {255, 0, 0}, {255, 0, 0});
    const GradientSettings redLines = settingsOf(0, 0, PerLine, {255, 0, 0}, {255, 0, 0});
    // 000000 to 010101 over seven letters: three units of 000000, four of 010101.
    const GradientSettings faint = settingsOf(0, 0, 0, {0, 0, 0}, {1, 1, 1});

    // Per character: every form, the same three colours.
    QTest::newRow("font, abc") << F << "abc" << Defaults << Plain
                               << font("000000", "a") + font("808080", "b") + font("FFFFFF", "c");
    QTest::newRow("span, abc") << S << "abc" << Defaults << Escaped
                               << span("000000", "a") + span("808080", "b") + span("FFFFFF", "c");
    QTest::newRow("bbcode, abc") << B << "abc" << Defaults << Escaped
                                 << bb("000000", "a") + bb("808080", "b") + bb("FFFFFF", "c");
    QTest::newRow("mfm, abc") << M << "abc" << Defaults << Escaped
                              << mfm("000000", "a") + mfm("808080", "b") + mfm("FFFFFF", "c");

    // Line breaks per character: the design's <br> for a CR and CR LF for an
    // LF; the span form a <br> and CR LF for every break; BBCode and MFM a
    // CR LF, which is a line break there.
    QTest::newRow("font, CR LF") << F << "ab\r\ncd" << Defaults << Plain
                                 << font("000000", "a") + font("555555", "b") + Br +
                                        font("AAAAAA", "c") + font("FFFFFF", "d");
    // The two halves of Br seen apart: a lone CR gives only the <br>, a lone LF only the CR LF.
    // Neither takes a colour, so the three letters still get the three shades of "abc".
    QTest::newRow("font, lone CR and lone LF")
        << F << "a\rb\nc" << Defaults << Plain
        << font("000000", "a") + "<br>" + font("808080", "b") + CrLf + font("FFFFFF", "c");
    // Four letters and a break that is not counted: 255 / 3 is 85, so the shades are 00, 55, AA
    // and FF.
    QTest::newRow("span, CR LF") << S << "ab\r\ncd" << Defaults << Escaped
                                 << span("000000", "a") + span("555555", "b") + Br +
                                        span("AAAAAA", "c") + span("FFFFFF", "d");
    QTest::newRow("span, lone CR and lone LF are breaks too")
        << S << "a\rb\nc" << Defaults << Escaped
        << span("000000", "a") + Br + span("808080", "b") + Br + span("FFFFFF", "c");
    // Three kinds of break in one source, all written alike. Counting the CR and LF of the first
    // as two breaks would show as an extra CR LF.
    QTest::newRow("bbcode, CR LF, lone CR, lone LF")
        << B << "a\r\nb\rc\nd" << Defaults << Escaped
        << bb("000000", "a") + CrLf + bb("555555", "b") + CrLf + bb("AAAAAA", "c") + CrLf +
               bb("FFFFFF", "d");
    QTest::newRow("mfm, CR LF, lone CR, lone LF")
        << M << "a\r\nb\rc\nd" << Defaults << Escaped
        << mfm("000000", "a") + CrLf + mfm("555555", "b") + CrLf + mfm("AAAAAA", "c") + CrLf +
               mfm("FFFFFF", "d");
    // Without a visible unit there is no element at all, only the breaks, and no colour has to be
    // worked out for zero units.
    QTest::newRow("mfm, line breaks only") << M << "\r\n\r\n" << Defaults << Escaped << CrLf + CrLf;
    QTest::newRow("bbcode, empty source") << B << "" << Defaults << Escaped << "";

    // Per line.
    QTest::newRow("font, per line")
        << F << "a\r\nb\r\nc" << Lines << Plain
        << font("000000", "a") + Br + font("808080", "b") + Br + font("FFFFFF", "c") + Br;
    // The source ends in a line break here and the font row's does not, yet both give three lines:
    // a final break closes the last line and does not begin an empty fourth one. In both, the last
    // line gets its break in the markup.
    QTest::newRow("span, per line")
        << S << "a\r\nb\r\nc\r\n"
        << Lines << Escaped
        << span("000000", "a") + Br + span("808080", "b") + Br + span("FFFFFF", "c") + Br;
    QTest::newRow("bbcode, per line")
        << B << "a\r\nb\r\nc" << Lines << Escaped
        << bb("000000", "a") + CrLf + bb("808080", "b") + CrLf + bb("FFFFFF", "c") + CrLf;
    QTest::newRow("mfm, per line")
        << M << "a\r\nb\r\nc" << Lines << Escaped
        << mfm("000000", "a") + CrLf + mfm("808080", "b") + CrLf + mfm("FFFFFF", "c") + CrLf;
    // An empty line: the design keeps its empty element; the other forms
    // write its line break alone (an MFM function must hold something).
    QTest::newRow("font, per line, empty line kept")
        << F << "a\r\n\r\nb" << Lines << Plain
        << font("000000", "a") + Br + font("808080", "") + Br + font("FFFFFF", "b") + Br;
    // The empty line still uses up its place in the gradient, as the 808080 of the font row shows.
    // Here that colour appears nowhere, and two breaks stand side by side.
    QTest::newRow("span, per line, empty line has no element")
        << S << "a\r\n\r\nb" << Lines << Escaped
        << span("000000", "a") + Br + Br + span("FFFFFF", "b") + Br;
    QTest::newRow("bbcode, per line, empty line has no element")
        << B << "a\r\n\r\nb" << Lines << Escaped
        << bb("000000", "a") + CrLf + CrLf + bb("FFFFFF", "b") + CrLf;
    QTest::newRow("mfm, per line, empty line has no element")
        << M << "a\r\n\r\nb" << Lines << Escaped
        << mfm("000000", "a") + CrLf + CrLf + mfm("FFFFFF", "b") + CrLf;

    // Fold-back and steps walk the same gradient in every form.
    QTest::newRow("span, fold-back")
        << S << "abcde" << fold << Escaped
        << span("000000", "a") + span("808080", "b") + span("FFFFFF", "c") + span("808080", "d") +
               span("000000", "e");
    // Three lines with fold-back: the second is the turning point and takes the full second
    // colour, the third is back at the first.
    QTest::newRow("mfm, fold-back per line")
        << M << "1\r\n2\r\n3" << settingsOf(1, 0, PerLine) << Escaped
        << mfm("000000", "1") + CrLf + mfm("FFFFFF", "2") + CrLf + mfm("000000", "3") + CrLf;
    QTest::newRow("bbcode, two steps") << B << "abc" << twoSteps << Escaped
                                       << bb("000000", "a") + bb("FFFFFF", "b") + bb("000000", "c");

    // Emoji and marks are one unit in every form.
    QTest::newRow("mfm, emoji") << M << ThumbSkinTone + "a" + Flag << Defaults << Escaped
                                << mfm("000000", ThumbSkinTone) + mfm("808080", "a") +
                                       mfm("FFFFFF", Flag);
    // A line is one unit whatever it holds, so the emoji and the "!" share 000000 and the second
    // line takes FFFFFF.
    QTest::newRow("bbcode, family emoji per line")
        << B << Family + "!\r\n" + Flag << Lines << Escaped
        << bb("000000", Family + "!") + CrLf + bb("FFFFFF", Flag) + CrLf;
    // The combining mark belongs to the letter before it. There are two units and not three, so
    // the mark stays in the first element instead of getting a shade of its own.
    QTest::newRow("span, kana with its sound mark")
        << S << QStringLiteral(u"か\u3099あ") << Defaults << Escaped
        << span("000000", QStringLiteral(u"か\u3099")) + span("FFFFFF", QStringLiteral(u"あ"));

    // Escaping. HTML: & < > as references, per character and per line; off,
    // the user's own HTML inside a line keeps working.
    QTest::newRow("font, escaped")
        << F << "<&>" << Defaults << Escaped
        << font("000000", "&lt;") + font("808080", "&amp;") + font("FFFFFF", "&gt;");
    // A reference already in the source is escaped again, "&amp;" to "&amp;amp;", so that the page
    // shows the characters the user typed. Quotes stand as they are, for the text goes between
    // tags and not into an attribute.
    QTest::newRow("span, escaped per line")
        << S << "<b>&amp;</b> \"x\"" << Lines << Escaped
        << span("000000", "&lt;b&gt;&amp;amp;&lt;/b&gt; \"x\"") + Br;
    QTest::newRow("span, not escaped per line")
        << S << "<b>x</b>" << Lines << Plain << span("000000", "<b>x</b>") + Br;
    // BBCode: a "[" ends its element; what followed goes on in a new one of
    // the same colour. Off, the user's own BBCode keeps working.
    QTest::newRow("bbcode, escaped per line")
        << B << "a[b]c[/color]" << Lines << Escaped
        << bb("000000", "a[") + bb("000000", "b]c[") + bb("000000", "/color]") + CrLf;
    // The element is split only where more text follows the "[". At the end the closing tag comes
    // next anyway, and a split would leave an empty element.
    QTest::newRow("bbcode, escaped, a [ at the end needs no split")
        << B << "x[" << Lines << Escaped << bb("000000", "x[") + CrLf;
    // The first "[" is followed by another and ends its element, the second is last and needs no
    // further split: two elements, not three.
    QTest::newRow("bbcode, escaped, two [ in a row")
        << B << "[[" << Lines << Escaped << bb("000000", "[") + bb("000000", "[") + CrLf;
    QTest::newRow("bbcode, escaped, per character [ is its own element already")
        << B << "[b]" << Defaults << Escaped
        << bb("000000", "[") + bb("808080", "b") + bb("FFFFFF", "]");
    QTest::newRow("bbcode, not escaped per line")
        << B << "a[b]c" << Lines << Plain << bb("000000", "a[b]c") + CrLf;
    QTest::newRow("bbcode, HTML characters are no markup")
        << B << "<&>" << Lines << Escaped << bb("000000", "<&>") + CrLf;
    // MFM: units with markup characters inside <plain>, the others as they
    // stand.
    QTest::newRow("mfm, escaped per character")
        << M << "a]@" << Defaults << Escaped
        << mfm("000000", "a") + mfm("808080", plain("]")) + mfm("FFFFFF", plain("@"));
    // The choice is made for each unit: the first line holds markup characters and goes into
    // <plain> as a whole, the second has none and stands bare.
    QTest::newRow("mfm, escaped per line")
        << M << "**hi** @ai $[x2 🍮]\r\nplain words" << Lines << Escaped
        << mfm("000000", plain("**hi** @ai $[x2 🍮]")) + CrLf + mfm("FFFFFF", "plain words") + CrLf;
    // A </plain> in the text would end the wrapper early. It is cut after its "<", giving "a<" and
    // "/plain>b" in two <plain> elements, neither of which holds a whole closing tag.
    QTest::newRow("mfm, escaped </plain> inside")
        << M << "a</plain>b" << Lines << Escaped
        << mfm("000000", "<plain>a<</plain><plain>/plain>b</plain>") + CrLf;
    QTest::newRow("mfm, not escaped per line")
        << M << "**hi** :smile:" << Lines << Plain << mfm("000000", "**hi** :smile:") + CrLf;
    QTest::newRow("mfm, HTML's & is no markup")
        << M << "a&b" << Lines << Escaped << mfm("000000", "a&b") + CrLf;

    // Merging: neighbouring units of one colour share one element, the
    // breaks between them inside it and those after the last outside.
    QTest::newRow("font, merged, one colour across a line break")
        << F << "ab\r\ncd" << red << Merged << font("FF0000", "ab<br>\r\ncd");
    // A break inside a merged element keeps the form it has outside: <br> alone for the CR, CR LF
    // alone for the LF.
    QTest::newRow("font, merged, a lone CR and LF inside keep the design's markup")
        << F << "a\rb\nc" << red << Merged << font("FF0000", "a<br>b\r\nc");
    // Seven letters make six intervals. The fourth letter, d, lies at 3/6, and its half is rounded
    // up to 1, so the change of colour falls before d.
    QTest::newRow("span, merged, short gradient")
        << S << "abcdefg" << faint << Merged << span("000000", "abc") + span("010101", "defg");
    // Only the break between two lines moves into the element. The last one has no further unit of
    // that colour behind it and stays outside.
    QTest::newRow("bbcode, merged per line, the last break after the element")
        << B << "a\r\nb\r\n"
        << redLines << Merged << bb("FF0000", "a\r\nb") + CrLf;
    // The source has no break at its end, but per line the last line is still given one, again
    // outside the element.
    QTest::newRow("mfm, merged per line")
        << M << "a\r\nb" << redLines << EscapedMerged << mfm("FF0000", "a\r\nb") + CrLf;
    // Only neighbours are merged: a and c have the same colour, but b stands between them.
    QTest::newRow("font, merged, two steps alternate: nothing to merge")
        << F << "abc" << twoSteps << Merged
        << font("000000", "a") + font("FFFFFF", "b") + font("000000", "c");
    QTest::newRow("font, merged, an empty line keeps its element between")
        << F << "a\r\n\r\nb" << settingsOf(0, 2, PerLine) << Merged
        << font("000000", "a") + Br + font("FFFFFF", "") + Br + font("000000", "b") + Br;
    // The same three colours as in the row above, but the span form writes nothing for the empty
    // line except its break. So the first and third lines become neighbours and merge, with both
    // breaks inside.
    QTest::newRow("span, merged, an empty line between joins nothing apart")
        << S << "a\r\n\r\nb" << settingsOf(0, 2, PerLine) << EscapedMerged
        << span("000000", "a<br>\r\n<br>\r\nb") + Br;
    QTest::newRow("bbcode, merged and escaped, a [ still ends its element")
        << B << "a[b" << red << EscapedMerged << bb("FF0000", "a[") + bb("FF0000", "b");
    // The "[" ends its element although only a line break follows it directly. The break then
    // opens the next element instead of standing between the two.
    QTest::newRow("bbcode, merged and escaped, a [ before a line break ends its element too")
        << B << "[\r\nb" << red << EscapedMerged << bb("FF0000", "[") + bb("FF0000", "\r\nb");
    // bbob reads "[", a CR and what follows up to "=…]" as a tag.
    QTest::newRow("bbcode, merged and escaped per line, a [ at a line's end")
        << B << "b[\r\nx=y]" << redLines << EscapedMerged
        << bb("FF0000", "b[") + bb("FF0000", "\r\nx=y]") + CrLf;
    // Escaped, MFM's merged units share one plain text, line breaks and all.
    QTest::newRow("mfm, merged and escaped, one plain for the merged units")
        << M << "a]b*c" << red << EscapedMerged << mfm("FF0000", plain("a]b*c"));
    // Merged units are wrapped once as a whole: the "@" alone calls for <plain>, and the break and
    // the b go inside with it.
    QTest::newRow("mfm, merged and escaped, one plain across a line break")
        << M << "@a\r\nb" << red << EscapedMerged << mfm("FF0000", plain("@a\r\nb"));
    QTest::newRow("mfm, merged and escaped, no plain where nothing is markup")
        << M << "ab\r\nc" << red << EscapedMerged << mfm("FF0000", "ab\r\nc");
    // Not escaped, merging leaves a unit of markup characters in its own
    // element, as without merging, so that no markup is made of them.
    QTest::newRow("font, merged, the source's HTML stays apart")
        << F << "a<b>c&d" << red << Merged
        << font("FF0000", "a") + font("FF0000", "<") + font("FF0000", "b") +
               font("FF0000", ">") + font("FF0000", "c") + font("FF0000", "&") +
               font("FF0000", "d");
    // The second line holds HTML and keeps its own element, which also parts the first line from
    // the rest. The last two lines are free to merge, so their break is inside.
    QTest::newRow("font, merged per line, a line of HTML stays apart")
        << F << "a\r\n<i>b\r\nc\r\nd" << redLines << Merged
        << font("FF0000", "a") + Br + font("FF0000", "<i>b") + Br + font("FF0000", "c<br>\r\nd") +
               Br;
    QTest::newRow("span, merged, the source's HTML stays apart")
        << S << "x&y" << red << Merged
        << span("FF0000", "x") + span("FF0000", "&") + span("FF0000", "y");
    QTest::newRow("bbcode, merged, the source's BBCode stays apart")
        << B << "a[b]c" << red << Merged
        << bb("FF0000", "a") + bb("FF0000", "[") + bb("FF0000", "b") + bb("FF0000", "]") +
               bb("FF0000", "c");
    QTest::newRow("mfm, merged, the source's MFM stays apart")
        << M << "a**b" << red << Merged
        << mfm("FF0000", "a") + mfm("FF0000", "*") + mfm("FF0000", "*") + mfm("FF0000", "b");
    // Once escaped, the characters are no longer markup and may share an element, unlike the
    // unescaped "<" in the rows above.
    QTest::newRow("font, merged and escaped")
        << F << "<<" << red << EscapedMerged << font("FF0000", "&lt;&lt;");
}

// Takes the whole path, from source to markup, in one call. The comparison is exact, so a changed
// case or space in a tag fails too.
void tst_OutputForms::forms()
{
    QFETCH(OutputForm, form);
    QFETCH(QString, source);
    QFETCH(GradientSettings, settings);
    QFETCH(MarkupOptions, options);
    QFETCH(QString, markup);

    const GradientMarkup result = generateMarkup(source, settings, form, options);
    QCOMPARE(result.text, markup);
    QVERIFY(!result.overflow);
    // Zero goes with an accepted source. A refused one has 255, as limitHoldsForEveryForm checks.
    QCOMPARE(result.textColour, 0u);
}

// The rows hold no expected markup, since the design's own generator supplies it. They can
// therefore be as irregular as wanted, mixing breaks, empty lines and emoji.
void tst_OutputForms::designFormUnchangedByDefaults_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<GradientSettings>("settings");

    QTest::newRow("letters") << "abc" << Defaults;
    QTest::newRow("HTML stays as it stands") << "<b>&amp;</b>" << Lines;
    // After the d a lone CR comes right before a CR LF, so the pairing of CR with LF is tried next
    // to a CR that has no partner.
    QTest::newRow("every kind of line break") << "a\r\nb\rc\nd\r\r\n" << Defaults;
    QTest::newRow("per line with empty lines and CRs")
        << "x\ry\n\r\n\ncd\r" << settingsOf(1, 0, PerLine);
    QTest::newRow("emoji, fold-back, steps")
        << Family + ThumbSkinTone + Flag + "abc" << settingsOf(1, 3, 0);
    // Equal colours are what merging would join. With the option off, each letter must still have
    // its own element.
    QTest::newRow("one colour") << "aaaa" << settingsOf(0, 0, 0, {1, 2, 3}, {1, 2, 3});
}

// The design's form with both options off is the design's markup exactly.
void tst_OutputForms::designFormUnchangedByDefaults()
{
    QFETCH(QString, source);
    QFETCH(GradientSettings, settings);

    // The design's function takes its colours as six separate qint16 values, so the two settings
    // colours are taken apart here in the order red, green, blue.
    const GradientMarkup design = GenerateGradientMarkup(
        source, qint16(settings.colour1.red), qint16(settings.colour1.green),
        qint16(settings.colour1.blue), qint16(settings.colour2.red), qint16(settings.colour2.green),
        qint16(settings.colour2.blue), settings.foldBack, settings.stepCount, settings.perLine);
    // Three routes must give the same text: the writer chosen by form, the font writer called
    // directly, and the whole path in one call. Which of them fails tells whether the choice of
    // writer, the writer or the joining of the steps is at fault.
    const GradientRuns runs = gradientRuns(source, settings);
    QCOMPARE(writeMarkup(runs.runs, OutputForm::FontTags, MarkupOptions{}), design.text);
    QCOMPARE(writeFontMarkup(runs.runs, MarkupOptions{}), design.text);
    QCOMPARE(generateMarkup(source, settings, OutputForm::FontTags, MarkupOptions{}).text,
             design.text);
}

// Only the font form leaves the source unescaped by default. Escaping and being HTML are separate
// questions: the span form answers yes to both, BBCode and MFM only to the first.
void tst_OutputForms::defaults()
{
    QVERIFY(!escapesByDefault(OutputForm::FontTags));
    QVERIFY(escapesByDefault(OutputForm::SpanStyles));
    QVERIFY(escapesByDefault(OutputForm::BBCode));
    QVERIFY(escapesByDefault(OutputForm::Mfm));
    QVERIFY(isHtmlForm(OutputForm::FontTags));
    QVERIFY(isHtmlForm(OutputForm::SpanStyles));
    QVERIFY(!isHtmlForm(OutputForm::BBCode));
    QVERIFY(!isHtmlForm(OutputForm::Mfm));
    // The options start off, the design's.
    QCOMPARE(MarkupOptions{}, (MarkupOptions{false, false}));
}

void tst_OutputForms::limitHoldsForEveryForm_data()
{
    QTest::addColumn<OutputForm>("form");
    QTest::newRow("font") << OutputForm::FontTags;
    QTest::newRow("span") << OutputForm::SpanStyles;
    QTest::newRow("bbcode") << OutputForm::BBCode;
    QTest::newRow("mfm") << OutputForm::Mfm;
}

void tst_OutputForms::limitHoldsForEveryForm()
{
    QFETCH(OutputForm, form);
    // Options both off and both on, because merging shortens the markup and must not change the
    // limit, which counts the units of the source.
    for (const MarkupOptions &options : {Plain, EscapedMerged}) {
        const GradientMarkup refused =
            generateMarkup(QString(MaxUnits + 1, u'x'), Defaults, form, options);
        // A refusal replaces the text by the message as a whole, so no partial markup comes out,
        // and textColour is 255 instead of 0.
        QVERIFY(refused.overflow);
        QCOMPARE(refused.text, OverflowMessage);
        QCOMPARE(refused.textColour, 255u);
        // Per line the lines are counted: one line more than MaxUnits is refused, though each
        // holds a single letter.
        const GradientMarkup lines =
            generateMarkup(QStringLiteral("x\r\n").repeated(MaxUnits + 1), Lines, form, options);
        QVERIFY(lines.overflow);

        // Exactly MaxUnits letters are still accepted, and the 50 line breaks behind them do not
        // count as units.
        const GradientMarkup accepted = generateMarkup(
            QString(MaxUnits, u'x') + QStringLiteral("\r\n").repeated(50), Defaults, form, options);
        QVERIFY(!accepted.overflow);
        // None of the four forms has an x in its own markup, so each x counted is a letter of the
        // source and none was lost or doubled.
        QCOMPARE(accepted.text.count(u'x'), MaxUnits);
    }
}

// Gives the text and what the function must write for it: the text itself when it holds no
// character of MFM's syntax, otherwise the text in <plain>.
void tst_OutputForms::mfmPlainText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");

    QTest::newRow("letters stand") << "abc"
                                   << "abc";
    QTest::newRow("Japanese and emoji stand") << u"あい🍮"_s << u"あい🍮"_s;
    QTest::newRow("HTML's own characters are none of MFM's") << "a&b\"'"
                                                             << "a&b\"'";
    // Every character that begins or ends MFM's syntax, written here rather
    // than taken from the writer, so that one it forgets shows.
    for (QChar c : u"$[]<>*_~`\\@#:"_s)
        QTest::addRow("%s inside plain", qPrintable(QString(c))) << QString(c) << plain(c);
    QTest::newRow("an emoji code") << ":smile:" << plain(":smile:");
    // The colon is among the characters listed above, which is enough to wrap the whole address
    // and keep it from becoming a link.
    QTest::newRow("an address") << "https://a.example/x" << plain("https://a.example/x");
    QTest::newRow("a </plain> cut after its <") << "x</plain>y"
                                                << "<plain>x<</plain><plain>/plain>y</plain>";
    // Each closing tag is cut after its "<", so two of them leave three pieces, "<", "/plain><"
    // and "/plain>", each in a <plain> of its own.
    QTest::newRow("two of them") << "</plain></plain>"
                                 << "<plain><</plain><plain>/plain><</plain><plain>/plain></plain>";
    // Inside <plain> only a closing tag has a meaning, so an opening one needs no cut.
    QTest::newRow("a <plain> inside is text there") << "<plain>" << plain("<plain>");
}

void tst_OutputForms::mfmPlainText()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    // The leading :: is needed, because the test slot of the same name hides the free function
    // inside the class.
    QCOMPARE(::mfmPlainText(text), written);
}

// What the BBCode and MFM writers write, their readers read back: the same
// characters in the same colours, and the same line breaks.
void tst_OutputForms::readsBackWhatItWrote_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<GradientSettings>("settings");
    QTest::addColumn<MarkupOptions>("options");

    // One text with the markup of both languages, so that each writer also meets the other's
    // characters and must leave them readable. It includes closing tags without an opening one.
    const QString marks = QStringLiteral("a[b]c[/color]$[x2 d] <plain>e</plain> </plain> **f** @g "
                                         "#h :i: `j` \\(k\\) ~~l~~ [m](https://n.example) ");
    const GradientSettings red = settingsOf(0, 0, 0, {255, 0, 0}, {255, 0, 0});
    QTest::newRow("markup characters per character") << marks << Defaults << Escaped;
    QTest::newRow("markup characters per line") << marks + "\r\n" + marks << Lines << Escaped;
    QTest::newRow("merged per character") << marks << red << EscapedMerged;
    // The empty line between two long ones puts two breaks in a row inside a merged element, and
    // both must be read back.
    QTest::newRow("merged per line")
        << marks + "\r\n\r\n" + marks << settingsOf(0, 0, PerLine, {255, 0, 0}, {255, 0, 0})
        << EscapedMerged;
    QTest::newRow("emoji and Japanese, fold-back")
        << Family + u"あいう\r\n"_s + Flag + ThumbSkinTone << settingsOf(1, 0, 0) << Escaped;
    // Without escaping this can hold only for a text free of markup characters, since the reader
    // would take any others as tags.
    QTest::newRow("plain letters, not escaped") << "abc\r\ndef" << Lines << Plain;
}

void tst_OutputForms::readsBackWhatItWrote()
{
    QFETCH(QString, source);
    QFETCH(GradientSettings, settings);
    QFETCH(MarkupOptions, options);

    // The same runs feed both writers and the expected list. A wrong colour in the gradient would
    // not show here, only a loss between writing and reading.
    const GradientRuns runs = gradientRuns(source, settings);
    QVERIFY(!runs.overflow);
    // Every line break reads back as one, whatever its characters.
    const QStringList expected = shownByRuns(runs.runs);
    QCOMPARE(shownByPieces(readBBCode(writeBBCode(runs.runs, options))), expected);
    QCOMPARE(shownByPieces(readMfm(writeMfm(runs.runs, options))), expected);
}

// What BBCode's documentation says its colour tag does, read by the reader
// that the clipboard and the preview use. Sources: the BBCode guides of phpBB
// ("[color=][/color] ... either a recognised color name or the hexadecimal
// triplet, eg. #FFFFFF"), NBBC ("a three-digit hex code, like #069, or a
// six-digit hex code"), and the rule every guide states, that tags nest and
// must be closed in order. Where @bbob/parser reads otherwise (a tag's name
// in another case, a tag left open), the rows say what bbob reads, as
// tst_destinationreaders checks against bbob itself.
void tst_OutputForms::bbcodeAsDocumented_data()
{
    QTest::addColumn<QString>("markup");
    // One string for each character shown: the character, a space and its colour in six upper-case
    // digits, or "-" where the markup gives none. A line break is a lone "\n".
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("phpBB: [color=#FF0000]Hello![/color]")
        << "[color=#FF0000]Hello![/color]"
        << QStringList{"H FF0000", "e FF0000", "l FF0000", "l FF0000", "o FF0000", "! FF0000"};
    // Each of the three digits is doubled: 0, 6, 9 become 00, 66, 99.
    QTest::newRow("NBBC: three digits, [color=#069]")
        << "[color=#069]Tb[/color]" << QStringList{"T 006699", "b 006699"};
    QTest::newRow("lower-case digits and an upper-case tag name")
        << "[COLOR=#ff00ff]x[/COLOR]" << QStringList{"x FF00FF"};
    QTest::newRow("a named colour") << "[color=Orange]x[/color]" << QStringList{"x FFA500"};
    // The opening tag is left without a partner and gives no colour, while the eight characters of
    // the closing tag show as text.
    QTest::newRow("bbob: a closing tag in another case closes nothing")
        << "[COLOR=#ff00ff]x[/Color]"
        << QStringList{"x -", "[ -", "/ -", "C -", "o -", "l -", "o -", "r -", "] -"};
    // The closing tag returns to the colour around it, so c is blue again and not uncoloured.
    QTest::newRow("nested: the inner colour inside, the outer around it")
        << "[color=#0000FF]a[color=#FF0000]b[/color]c[/color]"
        << QStringList{"a 0000FF", "b FF0000", "c 0000FF"};
    QTest::newRow("text outside any tag has no colour of its own")
        << "a[color=#FF0000]b[/color]c" << QStringList{"a -", "b FF0000", "c -"};
    QTest::newRow("other tags are not colours") << "[b]x[/b]" << QStringList{"x -"};
    QTest::newRow("a tag no forum draws is text as it stands")
        << "[z]x[/z]" << QStringList{"[ -", "z -", "] -", "x -", "[ -", "/ -", "z -", "] -"};
    QTest::newRow("bbob: an opening tag never closed shows nothing of itself")
        << "[color=#FF0000]x" << QStringList{"x -"};
    QTest::newRow("a line break inside a tag is a line break")
        << "[color=#FF0000]a\r\nb[/color]" << QStringList{"a FF0000", "\n", "b FF0000"};
    // This is the shape the escaping BBCode writer makes of "a[b]": the "[" stands directly before
    // a closing tag, and the element must still end there.
    QTest::newRow("a [ before [/color] begins no tag")
        << "[color=#FF0000]a[[/color][color=#FF0000]b][/color]"
        << QStringList{"a FF0000", "[ FF0000", "b FF0000", "] FF0000"};
}

void tst_OutputForms::bbcodeAsDocumented()
{
    QFETCH(QString, markup);
    QFETCH(QStringList, shown);
    QCOMPARE(shownByPieces(readBBCode(markup)), shown);
}

// What MFM's documentation (Misskey Hub's MFM page and mfm.js's syntax
// notes) says of the syntax the writer uses, read by the reader that the
// clipboard uses.
void tst_OutputForms::mfmAsDocumented_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QStringList>("shown");

    // "文字色と背景色を変更することができます。3,4,6桁のカラーコードで色を表現します。"
    QTest::newRow("$[fg.color=f00 赤字]")
        << u"$[fg.color=f00 赤字]"_s << QStringList{u"赤 FF0000"_s, u"字 FF0000"_s};
    QTest::newRow("six digits") << "$[fg.color=ff8000 x]" << QStringList{"x FF8000"};
    // The digits are doubled to 00, FF, 00 and 88, and the last pair, the alpha, is left out of
    // the colour shown.
    QTest::newRow("four digits, the last alpha") << "$[fg.color=0f08 x]" << QStringList{"x 00FF00"};
    QTest::newRow("background colour is no text colour")
        << u"$[bg.color=ff0 黄]"_s << QStringList{u"黄 -"_s};
    // "$[rainbow $[fg.color=f0f 色付き文字]]": functions nest.
    QTest::newRow("nested functions")
        << u"$[rainbow $[fg.color=f0f 色付]]"_s << QStringList{u"色 FF00FF"_s, u"付 FF00FF"_s};
    // A function that sets no colour passes on the one around it, so b stays blue.
    QTest::newRow("colour inherited by an inner function")
        << "$[fg.color=00f a$[x2 b]]" << QStringList{"a 0000FF", "b 0000FF"};
    // "内容には改行も含めることが可能です。"
    QTest::newRow("line breaks inside a function")
        << "$[fg.color=f00 a\r\nb]" << QStringList{"a FF0000", "\n", "b FF0000"};
    // "<plain>: 内側の構文を全て無効にします。"
    QTest::newRow("<plain> turns all syntax off")
        << u"<plain>**bold** @mention $[x2 🍮]</plain>"_s
        << shownByPieces(QList<MarkupPiece>{{u"**bold** @mention $[x2 🍮]"_s, std::nullopt, false, {}}});
    // The first "]" is inside <plain> and is text, the second closes the function. Were the first
    // taken as the end, the function would close too early.
    QTest::newRow("<plain> inside a function: its ] is text")
        << "$[fg.color=000000 <plain>]</plain>]" << QStringList{"] 000000"};
    // Reads back what the writer makes of "a</plain>b": the two <plain> elements join without a
    // seam, and all ten characters have the function's colour.
    QTest::newRow("a cut </plain>")
        << "$[fg.color=000000 <plain>a<</plain><plain>/plain>b</plain>]"
        << QStringList{"a 000000", "< 000000", "/ 000000", "p 000000", "l 000000",
                       "a 000000", "i 000000", "n 000000", "> 000000", "b 000000"};
    // Here every character of the opening is shown, whereas the BBCode reader shows nothing of a
    // colour tag left open. In the entry "  -" the character is a space.
    QTest::newRow("a function whose ] never comes is text")
        << "$[fg.color=f00 a"
        << QStringList{"$ -", "[ -", "f -", "g -", ". -", "c -", "o -", "l -",
                       "o -", "r -", "= -", "f -", "0 -", "0 -", "  -", "a -"};
    // For this reason the MFM writer gives an empty line no element: the reader would show the
    // function itself as text.
    QTest::newRow("a function with no content is text")
        << "$[fg.color=f00 ]"
        << QStringList{"$ -", "[ -", "f -", "g -", ". -", "c -", "o -", "l -",
                       "o -", "r -", "= -", "f -", "0 -", "0 -", "  -", "] -"};
    QTest::newRow("no colour Misskey takes: its red")
        << "$[fg.color=zzz x]" << QStringList{"x FF0000"};
}

void tst_OutputForms::mfmAsDocumented()
{
    QFETCH(QString, markup);
    QFETCH(QStringList, shown);
    QCOMPARE(shownByPieces(readMfm(markup)), shown);
}

void tst_OutputForms::clipboardHtml_data()
{
    QTest::addColumn<OutputForm>("form");
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("html");

    // Stands before every expected result, the HTML forms included, and names the encoding for the
    // program that pastes the text.
    const QString meta = QStringLiteral("<meta charset=\"utf-8\">");
    // Markup that is HTML already is passed on unchanged, and so are the user's own <b> tags
    // inside it.
    QTest::newRow("font: the markup itself")
        << OutputForm::FontTags << font("000000", "a") + Br + font("FFFFFF", "<b>b</b>")
        << meta + font("000000", "a") + Br + font("FFFFFF", "<b>b</b>");
    QTest::newRow("span: the markup itself")
        << OutputForm::SpanStyles << span("000000", "&lt;") << meta + span("000000", "&lt;");
    // BBCode is read and written anew as spans: the CR LF becomes Br, "<" and "&" are escaped, and
    // text outside any tag gets no element.
    QTest::newRow("bbcode: the same colours as spans, its text escaped")
        << OutputForm::BBCode << bb("000000", "a<") + CrLf + bb("FFFFFF", "[") + " & x"
        << meta + span("000000", "a&lt;") + Br + span("FFFFFF", "[") + " &amp; x";
    QTest::newRow("mfm: the same colours as spans, plain text undone")
        << OutputForm::Mfm << mfm("000000", plain("a]")) + CrLf + mfm("808080", "b")
        << meta + span("000000", "a]") + Br + span("808080", "b");
    // A selection can begin and end in the middle of a tag. No opening tag finds its closing one
    // here, so no span is made and the pieces stay as text, with the colour value put in quotes.
    QTest::newRow("bbcode: a part of the markup, its tags cut")
        << OutputForm::BBCode << "lor=#000000]a[/color][color=#FFFFFF]b"
        << meta + "lor=#000000]a[/color][color=\"#FFFFFF\"]b";
}

void tst_OutputForms::clipboardHtml()
{
    QFETCH(OutputForm, form);
    QFETCH(QString, markup);
    QFETCH(QString, html);
    // The :: picks the free function, as the slot of the same name would otherwise hide it.
    QCOMPARE(::clipboardHtml(markup, form), html);
}

QTEST_GUILESS_MAIN(tst_OutputForms)
#include "tst_outputforms.moc"
