/*
 * Checks the conversion of text into colour-gradient font markup with data-driven QTest cases. A
 * data slot fills rows of source text, settings and expected result; the test slot of the same
 * name fetches a row, converts it and compares. The four markup tables share one column layout and
 * one checking method, which sends a row through both the nine-number call and the output-form
 * call and expects the same text from each. Later slots cover the limit on units, the runs that
 * lie between source and markup, and the reading of markup back into runs. Expected markup is
 * pasted together by local helpers from literal colours, so it does not rest on the writer under
 * test.
 */
#include "gradient/fontmarkup.h"
#include "gradient/gradient.h"
#include "gradient/outputform.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTest>

// The settings of one conversion; the defaults are those of a fresh start:
// black to white, per character, no fold-back, automatic steps.
struct Settings {
    // Components are 16-bit so that rows can pass values outside 0 to 255, up to both ends of the
    // type. Rows set fields by designated initialisers, which C++ accepts only in declaration
    // order, so reordering the fields breaks rows that name several.
    qint16 colour1[3] = {0, 0, 0};
    qint16 colour2[3] = {255, 255, 255};
    // 1 runs the gradient back down after its top. Other values still take part in working out the
    // top position: 2 divides the last unit's index by 3 but does not fold.
    qint16 foldBack = 0;
    // Number of steps in one pass from colour 1 to colour 2, so 3 puts the top position at 2. With
    // 0, 1 or a negative count the number of units decides instead.
    qint16 stepCount = 0;
    // Zero colours per character; the nonzero values in the tables, -1, 5 and -32768, all colour
    // per line.
    qint16 perLine = 0;
};
// Lets the struct be a QTest column type, stored by addColumn and read by QFETCH. The macro has to
// stand at global scope, which is why Settings is declared ahead of the unnamed namespace.
Q_DECLARE_METATYPE(Settings)

namespace {

constexpr qint16 PerLine = -1;

GradientSettings gradientSettings(const Settings &s)
{
    // The values are matched by position, so this order has to follow the members of
    // GradientSettings; three of them are plain numbers that could be swapped without a compile
    // error.
    return {{s.colour1[0], s.colour1[1], s.colour1[2]},
            {s.colour2[0], s.colour2[1], s.colour2[2]},
            s.foldBack,
            s.stepCount,
            s.perLine};
}

GradientMarkup generate(const QString &source, const Settings &s)
{
    // The nine numbers go in separately and in a fixed order: colour 1, colour 2, fold-back, step
    // count, per line. checkMarkup compares this path with the one that takes a GradientSettings.
    return GenerateGradientMarkup(source, s.colour1[0], s.colour1[1], s.colour1[2], s.colour2[0],
                                  s.colour2[1], s.colour2[2], s.foldBack, s.stepCount, s.perLine);
}

// Content is pasted in without escaping, as the conversion is expected to do, so a row with its
// own HTML can state its result through this helper.
QString unit(const QString &colour, const QString &content)
{
    return QStringLiteral("<font color=#") + colour + u'>' + content + QStringLiteral("</font>");
}

// In per-line mode a unit carries its own line break, including the last line of a source that has
// no final CR LF.
QString lineUnit(const QString &colour, const QString &content)
{
    return unit(colour, content) + QStringLiteral("<br>\r\n");
}

// The markup of a source of single-code letters, the i-th letter in the i-th colour.
QString letterUnits(const QString &letters, const QStringList &colours)
{
    // One colour per 16-bit code, since the loop indexes codes and not clusters. Text with
    // surrogate pairs or combining marks needs unit() instead, because here it would be cut apart.
    // A short colour list stops at this assertion in debug builds.
    Q_ASSERT(letters.size() == colours.size());
    QString markup;
    for (qsizetype i = 0; i < letters.size(); ++i)
        markup += unit(colours[i], letters[i]);
    return markup;
}

QString letters(qsizetype count)
{
    return QString(count, u'x');
}

// The colours of the font elements in order.
QStringList colours(const QString &markup)
{
    // Only upper-case digits match, the form the writer is expected to produce; a tag in lower
    // case would be missing from the list and show up as a wrong count or colour. Being static,
    // the expression is compiled once for all calls.
    static const QRegularExpression font(QStringLiteral("<font color=#([0-9A-F]{6})>"));
    QStringList found;
    for (const auto &match : font.globalMatch(markup))
        found << match.captured(1);
    return found;
}

QStringList contents(const QString &markup)
{
    // The lazy match ends at the first closing tag, so this suits units without font elements of
    // their own. The dot also has to match line ends, or a unit containing one would be skipped.
    static const QRegularExpression font(QStringLiteral("<font color=#[0-9A-F]{6}>(.*?)</font>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QStringList found;
    for (const auto &match : font.globalMatch(markup))
        found << match.captured(1);
    return found;
}

// The three breaks give different markup per character: CR stands for the break element, LF for a
// CR LF in the markup, and the pair for both together.
const QString Cr = QStringLiteral("\r");
const QString Lf = QStringLiteral("\n");
const QString CrLf = QStringLiteral("\r\n");

// Clusters of several 16-bit codes that must stay whole.
const QString Flag = QStringLiteral(u"\U0001F1EF\U0001F1F5");      // JP
const QString OtherFlag = QStringLiteral(u"\U0001F1FA\U0001F1F8"); // US
// Eight 16-bit codes: three surrogate pairs and two zero width joiners. A cut at any of the seven
// inner places would break the picture.
const QString Family = QStringLiteral(u"\U0001F468\u200D\U0001F469\u200D\U0001F467");
const QString ThumbSkinTone = QStringLiteral(u"\U0001F44D\U0001F3FD");
const QString EAcute = QStringLiteral(u"e\u0301");
const QString KaVoiced = QStringLiteral(u"\u304B\u3099");
const QString Grin = QStringLiteral(u"\U0001F600");
const QString DevanagariKi = QStringLiteral(u"\u0915\u093F"); // ka with the vowel sign i
// Each of these letters is a single code, so letterUnits can be used on it.
const QString Thai = QStringLiteral(u"\u0E44\u0E17\u0E22");   // "Thai", three letters

// Runs as the tables write them: a unit as its characters, a blank and its
// colour, a line break as its characters named, a blank left without a
// colour as "blank" and its characters; "|" between them.
QString describe(const QList<GradientRun> &runs)
{
    QStringList seen;
    for (const GradientRun &run : runs) {
        // Blanks are told apart first and shown without a colour, so a test can distinguish an
        // uncoloured blank from a unit that holds one.
        if (run.blank) {
            seen << QStringLiteral("blank ") + run.text;
        } else if (run.lineBreak) {
            // A copy is needed because replace changes the string in place and the run is const.
            QString characters = run.text;
            seen << characters.replace(Cr, QStringLiteral("CR")).replace(Lf, QStringLiteral("LF"));
        } else {
            // An empty line keeps the separating blank, so it is written as " 808080"; the tables
            // rely on that leading blank.
            seen << run.text + u' ' + formatColourText(run.colour);
        }
    }
    return seen.join(u'|');
}

} // namespace

// QTest runs the private slots in the order declared, calling the slot with the _data suffix first
// and then the test once per row. A new table therefore needs both slots, with matching names.
class tst_Gradient : public QObject
{
    Q_OBJECT

private slots:
    void workedExamples_data();
    void workedExamples();
    void topPositionZero_data();
    void topPositionZero();
    void graphemeUnits_data();
    void graphemeUnits();
    void outOfRangeSettings_data();
    void outOfRangeSettings();
    void clustersAcrossLongText();
    void limits_data();
    void limits();
    void twoHundredLetters();
    void acceptedAfterOverflow();
    void runs_data();
    void runs();
    void readingBack_data();
    void readingBack();

private:
    // These two are plain private methods, not slots, since QTest would otherwise run them as
    // tests of their own.
    void addMarkupColumns();
    void checkMarkup();
};

void tst_Gradient::addMarkupColumns()
{
    // Rows must stream their values in this order and with these types, and checkMarkup fetches
    // the columns by these names. QTest turns plain character literals into QString for such a
    // column.
    QTest::addColumn<QString>("source");
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<QString>("markup");
}

void tst_Gradient::checkMarkup()
{
    // QFETCH reads the current row, so this works only when called from a test slot whose data
    // slot used addMarkupColumns.
    QFETCH(QString, source);
    QFETCH(Settings, settings);
    QFETCH(QString, markup);

    const GradientMarkup result = generate(source, settings);
    // A failing QCOMPARE returns from this method alone, not from the slot that called it. The
    // callers do nothing afterwards; a step added behind the call would still run after a failure.
    QCOMPARE(result.text, markup);
    QCOMPARE(result.overflow, false);
    QCOMPARE(result.textColour, 0u);

    // The window converts through the output forms: the design's form with
    // its options off is the design's markup, byte for byte.
    const GradientMarkup inForm =
        generateMarkup(source, gradientSettings(settings), OutputForm::FontTags, MarkupOptions{});
    QCOMPARE(inForm.text, markup);
    QCOMPARE(inForm.overflow, false);
    QCOMPARE(inForm.textColour, 0u);
}

void tst_Gradient::workedExamples_data()
{
    addMarkupColumns();
    const Settings fold{.foldBack = 1};
    const Settings perLine{.perLine = PerLine};

    // The middle letter lies at 127.5, and halves go to the even neighbour: 128, written 80. The
    // same rule gives 2 for 2.5 and 8 for 7.5 in the row to 0A0A0A.
    QTest::newRow("abc: black, grey 127.5 rounded to 80, white")
        << "abc" << Settings{}
        << "<font color=#000000>a</font><font color=#808080>b</font><font color=#FFFFFF>c</font>";
    QTest::newRow("red to blue: both halves round to 80")
        << "abc" << Settings{.colour1 = {255, 0, 0}, .colour2 = {0, 0, 255}}
        << letterUnits("abc", {"FF0000", "800080", "0000FF"});
    QTest::newRow("to 0A0A0A: 2.5 to 2, 7.5 to 8")
        << "abcde" << Settings{.colour2 = {10, 10, 10}}
        << letterUnits("abcde", {"000000", "020202", "050505", "080808", "0A0A0A"});
    // The fourth letter lies at three sixths. An exact half would round to the even 0, but the
    // single-precision sixth is slightly too large, so the product passes one half and gives 01.
    // Working in another precision could change this row.
    QTest::newRow("to 010101: single-precision sixth lies above one sixth")
        << "abcdefg" << Settings{.colour2 = {1, 1, 1}}
        << letterUnits("abcdefg",
                       {"000000", "000000", "000000", "010101", "010101", "010101", "010101"});
    // 255/7 is about 36.43, so the letters get 36, 73, 109, 146, 182 and 219 between the ends. The
    // last must reach 255 in spite of the inexact step.
    QTest::newRow("eight letters: 255/7 in single precision, last exactly FF")
        << "abcdefgh" << Settings{}
        << letterUnits("abcdefgh", {"000000", "242424", "494949", "6D6D6D", "929292", "B6B6B6",
                                    "DBDBDB", "FFFFFF"});
    QTest::newRow("equal colours colour every unit alike")
        << "abcd" << Settings{.colour1 = {0x12, 0x34, 0x56}, .colour2 = {0x12, 0x34, 0x56}}
        << letterUnits("abcd", {"123456", "123456", "123456", "123456"});

    // The last index is halved to find the top: 4/2 = 2, so the positions run 0, 1, 2, 1, 0.
    QTest::newRow("fold-back, five letters: top 2")
        << "abcde" << fold
        << letterUnits("abcde", {"000000", "808080", "FFFFFF", "808080", "000000"});
    // Here 3/2 = 1.5 rounds to 2, and in the next row 5/2 = 2.5 also rounds to 2, the even
    // neighbour. Four and six letters thus share a top position, and the six-letter text starts
    // climbing again at its last letter.
    QTest::newRow("fold-back, four letters: 1.5 to 2")
        << "abcd" << fold << letterUnits("abcd", {"000000", "808080", "FFFFFF", "808080"});
    QTest::newRow("fold-back, six letters: 2.5 to 2")
        << "abcdef" << fold
        << letterUnits("abcdef", {"000000", "808080", "FFFFFF", "808080", "000000", "808080"});
    QTest::newRow("fold-back, seven letters: top 3")
        << "abcdefg" << fold
        << letterUnits("abcdefg",
                       {"000000", "555555", "AAAAAA", "FFFFFF", "AAAAAA", "555555", "000000"});
    QTest::newRow("fold-back, three letters")
        << "abc" << fold << letterUnits("abc", {"000000", "FFFFFF", "000000"});

    // Top position 2, then the position starts again at 0: the fourth letter is back at colour 1.
    QTest::newRow("step count 3 repeats the gradient")
        << "abcdef" << Settings{.stepCount = 3}
        << letterUnits("abcdef", {"000000", "808080", "FFFFFF", "000000", "808080", "FFFFFF"});
    QTest::newRow("step count 3 with fold-back")
        << "abcdefgh" << Settings{.foldBack = 1, .stepCount = 3}
        << letterUnits("abcdefgh", {"000000", "808080", "FFFFFF", "808080", "000000", "808080",
                                    "FFFFFF", "808080"});
    QTest::newRow("step count 2 alternates")
        << "abc" << Settings{.stepCount = 2} << letterUnits("abc", {"000000", "FFFFFF", "000000"});
    QTest::newRow("step count 2, single letter")
        << "a" << Settings{.stepCount = 2} << unit("000000", "a");
    // Four steps put the top at position 3, a step of 255/3 = 85 or 55 in hexadecimal. Two letters
    // reach only positions 0 and 1, so colour 2 does not appear.
    QTest::newRow("step count 4 stops short of colour 2")
        << "ab" << Settings{.stepCount = 4} << letterUnits("ab", {"000000", "555555"});
    QTest::newRow("step count 1 is automatic")
        << "abcdef" << Settings{.stepCount = 1}
        << letterUnits("abcdef", {"000000", "333333", "666666", "999999", "CCCCCC", "FFFFFF"});

    // Breaks are not counted as units: four letters make the top 3, and c continues with AAAAAA
    // straight after b's 555555.
    QTest::newRow("CR LF between letters takes no colour step")
        << "ab\r\ncd" << Settings{}
        << unit("000000", "a") + unit("555555", "b") + "<br>\r\n" + unit("AAAAAA", "c") +
               unit("FFFFFF", "d");
    QTest::newRow("lone LF between letters")
        << "a\nb" << Settings{} << unit("000000", "a") + "\r\n" + unit("FFFFFF", "b");
    QTest::newRow("lone CR between letters")
        << "a\rb" << Settings{} << unit("000000", "a") + "<br>" + unit("FFFFFF", "b");
    QTest::newRow("CR LF alone") << CrLf << Settings{} << "<br>\r\n";
    QTest::newRow("empty source") << "" << Settings{} << "";
    QTest::newRow("Japanese letters are one unit each")
        << u"\u3042\u3044\u3046"_qs << Settings{}
        << letterUnits(u"\u3042\u3044\u3046"_qs, {"000000", "808080", "FFFFFF"});

    const QString threeLines =
        lineUnit("000000", "a") + lineUnit("808080", "b") + lineUnit("FFFFFF", "c");
    QTest::newRow("per line: three lines") << "a\r\nb\r\nc" << perLine << threeLines;
    QTest::newRow("per line: final CR LF changes nothing") << "a\r\nb\r\nc\r\n"
                                                           << perLine << threeLines;
    QTest::newRow("per line: single line takes colour 1")
        << "abc" << perLine << lineUnit("000000", "abc");
    // An empty line is a unit like the others and uses up a colour step, so b is third and gets
    // colour 2. Skipping it would leave two lines and drop the grey.
    QTest::newRow("per line: empty middle line")
        << "a\r\n\r\nb" << perLine
        << lineUnit("000000", "a") + "<font color=#808080></font><br>\r\n" +
               lineUnit("FFFFFF", "b");
    QTest::newRow("per line: CR LF alone is one empty line")
        << CrLf << perLine << lineUnit("000000", "");
    // CRs are removed before a line is looked at, and what remains here is an unterminated empty
    // line, which is not a unit.
    QTest::newRow("per line: lone CR gives nothing") << Cr << perLine << "";
    QTest::newRow("per line: CR inside a line dropped")
        << "a\rb\r\nc\rd" << perLine << lineUnit("000000", "ab") + lineUnit("FFFFFF", "cd");
    // The last line has no LF to end it, so it has to be written when the source runs out; its CR
    // is dropped like those inside a line.
    QTest::newRow("per line: final CR dropped, line emitted after the pass")
        << "ab\r\ncd\r" << perLine << lineUnit("000000", "ab") + lineUnit("FFFFFF", "cd");
    QTest::newRow("per line with fold-back: five lines")
        << "1\r\n2\r\n3\r\n4\r\n5" << Settings{.foldBack = 1, .perLine = PerLine}
        << lineUnit("000000", "1") + lineUnit("808080", "2") + lineUnit("FFFFFF", "3") +
               lineUnit("808080", "4") + lineUnit("000000", "5");
    QTest::newRow("per line with fold-back: three lines")
        << "1\r\n2\r\n3" << Settings{.foldBack = 1, .perLine = PerLine}
        << lineUnit("000000", "1") + lineUnit("FFFFFF", "2") + lineUnit("000000", "3");

    QTest::newRow("characters go in unescaped")
        << "<&>" << Settings{} << letterUnits("<&>", {"000000", "808080", "FFFFFF"});
    QTest::newRow("per line: the user's own HTML keeps working")
        << "<b>&amp;</b>" << perLine << lineUnit("000000", "<b>&amp;</b>");
}

void tst_Gradient::workedExamples()
{
    checkMarkup();
}

void tst_Gradient::topPositionZero_data()
{
    addMarkupColumns();
    // With a single unit the last index is 0, so the step from colour 1 to colour 2 would mean a
    // division by zero. These rows pin the results for that and for sources without any unit.
    QTest::newRow("single letter takes colour 1")
        << "a" << Settings{.colour1 = {0x12, 0x34, 0x56}} << unit("123456", "a");
    QTest::newRow("single letter among line breaks")
        << "\r\na\r\n"
        << Settings{} << "<br>\r\n" + unit("000000", "a") + "<br>\r\n";
    QTest::newRow("fold-back, single letter")
        << "a" << Settings{.foldBack = 1} << unit("000000", "a");
    // 1/2 = 0.5 would round to the even 0 and leave both letters in colour 1. The expected colours
    // need a top position of 1.
    QTest::newRow("fold-back, two letters take colour 1 then colour 2")
        << "ab" << Settings{.colour2 = {0x20, 0x40, 0x60}, .foldBack = 1}
        << letterUnits("ab", {"000000", "204060"});
    QTest::newRow("fold-back, line breaks only") << "\r\n\r\n"
                                                 << Settings{.foldBack = 1} << "<br>\r\n<br>\r\n";
    QTest::newRow("fold-back, empty source") << "" << Settings{.foldBack = 1} << "";
    QTest::newRow("per line with fold-back, single line")
        << "abc" << Settings{.foldBack = 1, .perLine = PerLine} << lineUnit("000000", "abc");
    QTest::newRow("per line with fold-back, two lines take colour 1 then colour 2")
        << "a\r\nb\r\n"
        << Settings{.foldBack = 1, .perLine = PerLine}
        << lineUnit("000000", "a") + lineUnit("FFFFFF", "b");
    QTest::newRow("per line with fold-back, empty source")
        << "" << Settings{.foldBack = 1, .perLine = PerLine} << "";
}

void tst_Gradient::topPositionZero()
{
    checkMarkup();
}

void tst_Gradient::graphemeUnits_data()
{
    addMarkupColumns();
    QTest::newRow("flag is one unit")
        << "a" + Flag + "b" << Settings{}
        << unit("000000", "a") + unit("808080", Flag) + unit("FFFFFF", "b");
    // Four regional indicators in a row have to pair from the left; pairing the middle two would
    // leave a half at either end.
    QTest::newRow("two flags in a row are two units")
        << Flag + OtherFlag << Settings{} << unit("000000", Flag) + unit("FFFFFF", OtherFlag);
    QTest::newRow("family emoji joined by ZWJ is one unit")
        << "a" + Family + "b" << Settings{}
        << unit("000000", "a") + unit("808080", Family) + unit("FFFFFF", "b");
    QTest::newRow("emoji with skin tone is one unit")
        << ThumbSkinTone + "b" << Settings{} << unit("000000", ThumbSkinTone) + unit("FFFFFF", "b");
    QTest::newRow("character outside 16 bits is one unit")
        << Grin + "b" << Settings{} << unit("000000", Grin) + unit("FFFFFF", "b");
    QTest::newRow("e with combining acute is one unit")
        << "c" + EAcute << Settings{} << unit("000000", "c") + unit("FFFFFF", EAcute);
    QTest::newRow("kana with combining voiced mark is one unit")
        << KaVoiced + u"\u304D"_qs << Settings{}
        << unit("000000", KaVoiced) + unit("FFFFFF", u"\u304D"_qs);
    QTest::newRow("CR LF after a combining mark stands alone")
        << EAcute + CrLf + Grin << Settings{}
        << unit("000000", EAcute) + "<br>\r\n" + unit("FFFFFF", Grin);
    QTest::newRow("CR LF pair alone between flags")
        << Flag + CrLf + OtherFlag << Settings{}
        << unit("000000", Flag) + "<br>\r\n" + unit("FFFFFF", OtherFlag);
    // Pairing goes from left to right: the first CR is followed by another CR and stands alone,
    // the second takes the LF, and the last LF is left over.
    QTest::newRow("CR CR LF LF each alone") << "\r\r\n\n" << Settings{} << "<br><br>\r\n\r\n";
    QTest::newRow("unpaired surrogate is a unit of its own")
        << QString(QChar(0xD83D)) + "a" << Settings{}
        << unit("000000", QString(QChar(0xD83D))) + unit("FFFFFF", "a");
    QTest::newRow("flag after an emoji was split in two halves")
        << Grin + Flag << Settings{} << unit("000000", Grin) + unit("FFFFFF", Flag);
    // Qt's own rules for Thai cut what follows in a line of Thai, and so, when
    // it was segmented a line at a time, the emoji that starts such a line.
    const QString thaiUnits = letterUnits(Thai, {"000000", "FFFFFF", "000000"});
    // With step count 2 the colour tells whether a unit's index is odd or even. Thai takes 0 to 2,
    // the flag 3, and the second Thai text starts at 4 with 000000. A flag cut in two would shift
    // everything behind it and swap the colours.
    QTest::newRow("flag at a line start after a line of Thai was split")
        << Thai + CrLf + Flag + Thai << Settings{.stepCount = 2}
        << thaiUnits + "<br>\r\n" + unit("FFFFFF", Flag) +
               letterUnits(Thai, {"000000", "FFFFFF", "000000"});
    QTest::newRow("thumbs-up with skin tone after a line break was split")
        << Thai + Lf + ThumbSkinTone + Thai << Settings{.stepCount = 2}
        << thaiUnits + "\r\n" + unit("FFFFFF", ThumbSkinTone) +
               letterUnits(Thai, {"000000", "FFFFFF", "000000"});
    QTest::newRow("Devanagari syllable with a vowel sign is one unit")
        << DevanagariKi + u"\u0924\u093E\u092C"_qs << Settings{}
        << unit("000000", DevanagariKi) + unit("808080", u"\u0924\u093E"_qs) +
               unit("FFFFFF", u"\u092C"_qs);
    // The vowel sign joins the opening quote even though that is no letter, which makes two units
    // of three codes.
    QTest::newRow("Devanagari vowel sign in quotes took a colour of its own")
        << u"'\u093F'"_qs << Settings{} << unit("000000", u"'\u093F"_qs) + unit("FFFFFF", "'");
    QTest::newRow("emoji after Devanagari is not cut in two")
        << u"\u0915"_qs + Grin << Settings{} << unit("000000", u"\u0915"_qs) + unit("FFFFFF", Grin);

    // Letters that mostly stand alone (ASCII, kana, ideographs) still take the
    // marks, joiners and prepended characters that follow or precede them.
    QTest::newRow("keycap after an ASCII digit is one unit")
        << u"1\uFE0F\u20E3a"_qs << Settings{}
        << unit("000000", u"1\uFE0F\u20E3"_qs) + unit("FFFFFF", "a");
    QTest::newRow("ASCII letter with a spacing mark is one unit")
        << u"a\u0903b"_qs << Settings{} << unit("000000", u"a\u0903"_qs) + unit("FFFFFF", "b");
    QTest::newRow("ASCII letter with a zero width joiner is one unit")
        << u"a\u200Db"_qs << Settings{} << unit("000000", u"a\u200D"_qs) + unit("FFFFFF", "b");
    QTest::newRow("prepended mark before an ASCII letter is one unit")
        << u"\u0600ab"_qs << Settings{} << unit("000000", u"\u0600a"_qs) + unit("FFFFFF", "b");
    QTest::newRow("katakana with combining semi-voiced mark is one unit")
        << u"\u30CF\u309A\u30D2"_qs << Settings{}
        << unit("000000", u"\u30CF\u309A"_qs) + unit("FFFFFF", u"\u30D2"_qs);
    QTest::newRow("half-width katakana with half-width voiced mark is one unit")
        << u"\uFF76\uFF9E\uFF77"_qs << Settings{}
        << unit("000000", u"\uFF76\uFF9E"_qs) + unit("FFFFFF", u"\uFF77"_qs);
    QTest::newRow("ideograph with a tone mark is one unit")
        << u"\u4E00\u302A\u4E8C"_qs << Settings{}
        << unit("000000", u"\u4E00\u302A"_qs) + unit("FFFFFF", u"\u4E8C"_qs);
    // U+309B is the spacing form of the mark. Unlike the combining U+3099 in KaVoiced it does not
    // attach to the kana before it.
    QTest::newRow("spacing voiced mark is a unit of its own")
        << u"\u304B\u309B"_qs << Settings{}
        << letterUnits(u"\u304B\u309B"_qs, {"000000", "FFFFFF"});
    const QString japanese = u"\u6F22\u5B57\u304B\u306A\u30AB\u30CA\u30FC\u3001\u3002\u300C\u300D"
                             u"\u3000\uFF21\uFF11\uFF71\uFF70\uFFE5 ~a1!"_qs;
    const QString moreJapanese = u"\u3005\u9FFF\uFF5E"_qs;
    // The colours run on across the break because the index does: the first text has 22 codes, so
    // the second starts at index 22 with 000000.
    QStringList alternating;
    for (qsizetype i = 0; i < japanese.size() + moreJapanese.size(); ++i)
        alternating << (i % 2 == 0 ? "000000" : "FFFFFF");
    QTest::newRow("Japanese and Latin text with CR LF: a unit per letter")
        << japanese + CrLf + moreJapanese << Settings{.stepCount = 2}
        << letterUnits(japanese, alternating.first(japanese.size())) + "<br>\r\n" +
               letterUnits(moreJapanese, alternating.sliced(japanese.size()));
    // In per-line mode a unit is the whole line, so several clusters share one colour.
    QTest::newRow("per line: clusters stay inside their line")
        << Family + EAcute + CrLf + Flag << Settings{.perLine = PerLine}
        << lineUnit("000000", Family + EAcute) + lineUnit("FFFFFF", Flag);
}

void tst_Gradient::graphemeUnits()
{
    checkMarkup();
}

void tst_Gradient::outOfRangeSettings_data()
{
    addMarkupColumns();
    const QStringList ramp{"000000", "808080", "FFFFFF"};
    // Clamping comes after the interpolation. Red runs from -100 to 400 with 150, or 96, in the
    // middle; clamped ends would have given 80 there. Green has (300 - 50)/2 = 125, or 7D.
    QTest::newRow("components beyond 0..255 are clamped")
        << "abc" << Settings{.colour1 = {-100, 300, 128}, .colour2 = {400, -50, 128}}
        << letterUnits("abc", {"00FF80", "967D80", "FF0080"});
    // The difference is 65535, more than 16 bits hold with a sign, so it has to be taken in a
    // wider type. The middle value of -0.5 ends as 00.
    QTest::newRow("full 16-bit components rising")
        << "abc" << Settings{.colour1 = {-32768, -32768, -32768}, .colour2 = {32767, 32767, 32767}}
        << letterUnits("abc", {"000000", "000000", "FFFFFF"});
    QTest::newRow("full 16-bit components falling")
        << "abc" << Settings{.colour1 = {32767, 32767, 32767}, .colour2 = {-32768, -32768, -32768}}
        << letterUnits("abc", {"FFFFFF", "000000", "000000"});
    // A step is 32767/32766, barely above 1, so the first three letters get 0, 1 and 2.
    QTest::newRow("step count 32767 gives top position 32766")
        << "abc" << Settings{.colour2 = {32767, 32767, 32767}, .stepCount = 32767}
        << letterUnits("abc", {"000000", "010101", "020202"});
    // A step adds about 2, so even the last letter stands near -32768 + 398 = -32370 and is
    // clamped to 00.
    QTest::newRow("step count 32767 with fold-back on 200 letters")
        << letters(200)
        << Settings{.colour1 = {-32768, -32768, -32768},
                    .colour2 = {32767, 32767, 32767},
                    .foldBack = 1,
                    .stepCount = 32767}
        << letterUnits(letters(200), QStringList(200, "000000"));
    QTest::newRow("step count -32768 is automatic")
        << "abc" << Settings{.stepCount = -32768} << letterUnits("abc", ramp);
    // A divisor of -1 + 1 would be zero; the row expects the top at 6 as without fold-back. The
    // step is 255/6 = 42.5, so the halves again go to the even side: 2A, 80 and D4.
    QTest::newRow("fold-back -1 divides like no fold-back")
        << "abcdefg" << Settings{.foldBack = -1}
        << letterUnits("abcdefg",
                       {"000000", "2A2A2A", "555555", "808080", "AAAAAA", "D4D4D4", "FFFFFF"});
    QTest::newRow("fold-back 2 divides by 3 and does not fold")
        << "abcdefg" << Settings{.foldBack = 2}
        << letterUnits("abcdefg",
                       {"000000", "808080", "FFFFFF", "000000", "808080", "FFFFFF", "000000"});
    // The last index 2 divided by -1 gives -2, which cannot serve as a top position. Raised to 1,
    // the letters alternate between the two colours.
    QTest::newRow("fold-back -2: negative top position raised to 1")
        << "abc" << Settings{.foldBack = -2} << letterUnits("abc", {"000000", "FFFFFF", "000000"});
    // 32767 + 1 does not fit in 16 bits, so the sum has to be made in a wider type. The quotient
    // 2/32768 rounds to 0 and is raised to 1.
    QTest::newRow("fold-back 32767 divides without 16-bit overflow")
        << "abc" << Settings{.foldBack = 32767}
        << letterUnits("abc", {"000000", "FFFFFF", "000000"});
    QTest::newRow("fold-back -32768") << "abc" << Settings{.foldBack = -32768}
                                      << letterUnits("abc", {"000000", "FFFFFF", "000000"});
    const QString threeLines =
        lineUnit("000000", "a") + lineUnit("808080", "b") + lineUnit("FFFFFF", "c");
    QTest::newRow("per line 5 converts per line")
        << "a\r\nb\r\nc" << Settings{.perLine = 5} << threeLines;
    QTest::newRow("per line -32768 converts per line")
        << "a\r\nb\r\nc" << Settings{.perLine = -32768} << threeLines;
}

void tst_Gradient::outOfRangeSettings()
{
    checkMarkup();
}

// Long texts of large clusters: whatever the length of the first cluster, every
// cluster after it stays whole, surrogate pairs, flag pairs and ZWJ sequences.
void tst_Gradient::clustersAcrossLongText()
{
    const QStringList pattern{Flag, OtherFlag, Family, ThumbSkinTone, EAcute, Grin, KaVoiced, "a"};
    // Growing the first cluster moves all later ones by one code per pass. The pattern is 27 codes
    // long and there are 40 passes, so a cut at a fixed distance from the start would meet every
    // place in the pattern.
    for (int length = 280; length < 320; ++length) {
        QStringList clusters{"e" + QString(length, QChar(0x0301))};
        for (int i = 0; i < 20; ++i)
            clusters += pattern;
        clusters += QStringList(30, Family);
        // 1 + 20 * 8 + 30 = 191 clusters. Beyond 200 the source would be refused and the test
        // would compare no clusters at all.
        QVERIFY(clusters.size() <= 200);
        const GradientMarkup result = generate(clusters.join(QString()), Settings{});
        QVERIFY(!result.overflow);
        QCOMPARE(contents(result.text), clusters);
    }

    // One cluster far longer than any piece is still one unit.
    const QString huge = "a" + QString(100000, QChar(0x0301));
    QCOMPARE(generate("x" + huge, Settings{}).text, unit("000000", "x") + unit("FFFFFF", huge));
}

void tst_Gradient::limits_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<bool>("overflow");

    const Settings perLine{.perLine = PerLine};
    // The lines are joined without a final break, so the end argument decides whether the last
    // line is closed, left open or followed by another.
    auto lines = [](int count, const QString &end) {
        QStringList list(count, "line");
        return list.join(CrLf) + end;
    };
    auto spread = [](int count, const QString &between) {
        return QStringList(count, "x").join(between);
    };

    QTest::newRow("200 letters converted") << letters(200) << Settings{} << false;
    QTest::newRow("201 letters refused") << letters(201) << Settings{} << true;
    QTest::newRow("100 letters, CR LF, 101 letters refused")
        << letters(100) + CrLf + letters(101) << Settings{} << true;
    QTest::newRow("201 letters each between CR LF refused")
        << spread(201, CrLf) << Settings{} << true;
    QTest::newRow("200 letters with line breaks among them converted")
        << CrLf + spread(200, "\r\n\r\n\n\r") + CrLf << Settings{} << false;
    QTest::newRow("200 flags converted")
        << QStringList(200, Flag).join(QString()) << Settings{} << false;
    QTest::newRow("201 flags refused")
        << QStringList(201, Flag).join(QString()) << Settings{} << true;
    // Two passes through the colours do not halve the count: the limit is on units, not on
    // distinct colours.
    QTest::newRow("fold-back does not move the limit")
        << letters(201) << Settings{.foldBack = 1} << true;

    QTest::newRow("per line: 200 lines converted") << lines(200, "") << perLine << false;
    QTest::newRow("per line: 200 lines with final CR LF converted")
        << lines(200, CrLf) << perLine << false;
    QTest::newRow("per line: 201 lines refused") << lines(201, "") << perLine << true;
    QTest::newRow("per line: 200 lines and an empty 201st refused")
        << lines(200, CrLf + CrLf) << perLine << true;
    // A step count of 201 puts the top at 200, so the 201st line carries colour 2, as the check on
    // the last unit in limits() needs.
    QTest::newRow("per line: 200 lines and a last one ending in CR make 201 units")
        << lines(200, CrLf + "x\r") << Settings{.stepCount = 201, .perLine = PerLine} << false;
    QTest::newRow("per line: two lines of 201 letters converted")
        << letters(201) + CrLf + letters(201) << perLine << false;

    // Counts that a 16-bit counter would wrap into the accepted range.
    QTest::newRow("40000 letters refused") << letters(40000) << Settings{} << true;
    // 65636 is 65536 + 100, so 16 bits would see 100 units. Likewise 40000 would turn negative and
    // 1 << 24, a multiple of 65536, would become 0.
    QTest::newRow("65636 letters refused") << letters(65636) << Settings{} << true;
    QTest::newRow("16 million letters refused") << letters(1 << 24) << Settings{} << true;
    QTest::newRow("per line: 40000 lines refused") << lines(40000, "") << perLine << true;
    QTest::newRow("per line: 65636 lines refused") << lines(65636, "") << perLine << true;
    QTest::newRow("70000 CR LF pairs converted") << CrLf.repeated(70000) << Settings{} << false;
}

void tst_Gradient::limits()
{
    QFETCH(QString, source);
    QFETCH(Settings, settings);
    QFETCH(bool, overflow);

    const GradientMarkup result = generate(source, settings);
    QCOMPARE(result.overflow, overflow);
    if (overflow) {
        // A refused source yields the message in place of markup, not the part converted so far,
        // and a different text colour.
        QCOMPARE(result.text, OverflowMessage);
        QCOMPARE(result.textColour, 255u);
        return;
    }
    // This holds for rows whose last unit falls on the top position. An accepted row with
    // fold-back or a step count that ends elsewhere would fail the comparison with FFFFFF below.
    QCOMPARE(result.textColour, 0u);
    // An accepted source walks the whole gradient: its last unit carries colour 2.
    const QStringList found = colours(result.text);
    // No unit at all means a source of CR LF pairs, and halving its length gives the number of
    // breaks expected.
    if (found.isEmpty())
        QCOMPARE(result.text, QStringLiteral("<br>\r\n").repeated(source.size() / 2));
    else
        QCOMPARE(found.last(), QStringLiteral("FFFFFF"));
}

void tst_Gradient::twoHundredLetters()
{
    // A step is 255/199, about 1.28: the second letter gets 1, the third 2.56 rounded to 3, and
    // the last exactly 255.
    const QStringList found = colours(generate(letters(200), Settings{}).text);
    QCOMPARE(found.size(), 200);
    QCOMPARE(found[0], QStringLiteral("000000"));
    QCOMPARE(found[1], QStringLiteral("010101"));
    QCOMPARE(found[2], QStringLiteral("030303"));
    QCOMPARE(found[199], QStringLiteral("FFFFFF"));
    QCOMPARE(OverflowMessage.size(), 22);
}

void tst_Gradient::acceptedAfterOverflow()
{
    // A refusal must leave nothing behind: the next conversion has to come out with its own text,
    // flag and text colour.
    QVERIFY(generate(letters(201), Settings{}).overflow);
    const GradientMarkup result = generate("abc", Settings{});
    QCOMPARE(result.overflow, false);
    QCOMPARE(result.textColour, 0u);
    QCOMPARE(colours(result.text), QStringList({"000000", "808080", "FFFFFF"}));
}

// The runs that every writer starts from: each unit with its colour, and the
// line breaks with the characters they stand for, so that the design's writer
// can give a lone CR and a lone LF their own markup.
void tst_Gradient::runs_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<QString>("runs");

    const Settings perLine{.perLine = PerLine};
    QTest::newRow("CR LF between letters is one break")
        << "ab\r\ncd" << Settings{} << "a 000000|b 555555|CRLF|c AAAAAA|d FFFFFF";
    QTest::newRow("a lone CR") << "a\rb" << Settings{} << "a 000000|CR|b FFFFFF";
    QTest::newRow("a lone LF") << "a\nb" << Settings{} << "a 000000|LF|b FFFFFF";
    QTest::newRow("CR, then CR LF") << "a\r\r\nb" << Settings{} << "a 000000|CR|CRLF|b FFFFFF";
    QTest::newRow("LF before CR is two breaks") << "\n\r" << Settings{} << "LF|CR";
    QTest::newRow("a cluster is one unit") << Family + Flag << Settings{}
                                           << Family + " 000000|" + Flag + " FFFFFF";
    // The empty line is a run with empty text, and the last line gets a CRLF run although the
    // source ends without one.
    QTest::newRow("per line, every line a unit and CR LF")
        << "a\r\n\r\nb" << perLine << "a 000000|CRLF| 808080|CRLF|b FFFFFF|CRLF";
    QTest::newRow("per line, the CRs of a line dropped")
        << "x\ry\ncd\r" << perLine << "xy 000000|CRLF|cd FFFFFF|CRLF";
    QTest::newRow("per line, a last line of CRs alone is none")
        << "a\r\n\r" << perLine << "a 000000|CRLF";
}

void tst_Gradient::runs()
{
    QFETCH(QString, source);
    QFETCH(Settings, settings);
    QFETCH(QString, runs);

    const GradientSettings gradient = gradientSettings(settings);
    const GradientRuns result = gradientRuns(source, gradient);
    QVERIFY(!result.overflow);
    QCOMPARE(describe(result.runs), runs);
    // The design's markup is these runs written out.
    QCOMPARE(writeFontMarkup(result.runs), generate(source, settings).text);
    // And reads back as them.
    const std::optional<QList<GradientRun>> read = readFontMarkup(writeFontMarkup(result.runs));
    // Has to come before the dereference below: on an empty result it ends the test, where reading
    // through the optional would be undefined behaviour.
    QVERIFY(read);
    QCOMPARE(describe(*read), runs);

    // A refused source has no runs at all.
    const QString tooMany =
        settings.perLine ? QStringLiteral("x\n").repeated(MaxUnits + 1) : letters(MaxUnits + 1);
    const GradientRuns refused = gradientRuns(tooMany + source, gradient);
    QVERIFY(refused.overflow);
    QVERIFY(refused.runs.isEmpty());
}

void tst_Gradient::readingBack_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("runs");

    QTest::newRow("nothing") << "" << true << "";
    QTest::newRow("a colour edited, in lower case")
        << "<font color=#00ff7f>a</font><font color=#FFFFFF>b</font>" << true
        << "a 00FF7F|b FFFFFF";
    // The inverse of the writer: a break element alone reads as CR, a CR LF alone as LF, and the
    // two together as one CRLF run.
    QTest::newRow("the breaks: <br> and CR LF, either alone")
        << "<font color=#000000>a</font><br>\r\n<br><font color=#FFFFFF>b</font>\r\n" << true
        << "a 000000|CRLF|CR|b FFFFFF|LF";
    QTest::newRow("per line, HTML inside a line as it stands")
        << lineUnit("000000", "<b>bold</b> &amp; more") + lineUnit("FFFFFF", "") << true
        << "<b>bold</b> &amp; more 000000|CRLF| FFFFFF|CRLF";
    QTest::newRow("a < alone per character")
        << unit("000000", "<") + unit("FFFFFF", "&") << true << "< 000000|& FFFFFF";
    // Blanks outside a unit come back one run per character. The no-break space in the next row is
    // not accepted as such a blank, and the whole markup is refused.
    QTest::newRow("blanks between two units, as a blank without a colour is written")
        << unit("000000", "a") + " \u3000\t" + unit("FFFFFF", "b") << true
        << "a 000000|blank  |blank \u3000|blank \t|b FFFFFF";
    QTest::newRow("a no-break space between two units")
        << unit("000000", "a") + "\u00A0" + unit("FFFFFF", "b") << false << "";
    QTest::newRow("text before the first unit") << "x" + unit("000000", "a") << false << "";
    QTest::newRow("another element around") << "<b>" + unit("000000", "a") + "</b>" << false << "";
    // Closing tags are matched with font elements opened inside the unit, without regard to case,
    // so the unit ends at the third closing tag. Its content is kept as written.
    QTest::newRow("a font element of the line's own inside a unit")
        << "<font color=#000000><FONT color=red>a</font><font>b</FONT>c</font>" << true
        << "<FONT color=red>a</font><font>b</FONT>c 000000";
    // The single closing tag belongs to the inner element, which leaves the outer unit without an
    // end.
    QTest::newRow("a font element inside a unit left open")
        << "<font color=#000000><font color=red>a</font>" << false << "";
    QTest::newRow("a unit left open") << "<font color=#000000>a" << false << "";
    QTest::newRow("five digits") << "<font color=#00000>a</font>" << false << "";
    QTest::newRow("a digit that is none") << "<font color=#00000G>a</font>" << false << "";
    QTest::newRow("the tag cut off") << "<font color=#000000" << false << "";
    // A lone LF of a source is written as CR LF, so a bare LF is not a break in markup and makes
    // the reading fail.
    QTest::newRow("a lone LF") << unit("000000", "a") + "\n" << false << "";
}

void tst_Gradient::readingBack()
{
    QFETCH(QString, markup);
    QFETCH(bool, read);
    QFETCH(QString, runs);

    const std::optional<QList<GradientRun>> result = readFontMarkup(markup);
    QCOMPARE(result.has_value(), read);
    // For a refused markup the empty result is all there is to check; the runs column of such rows
    // is not used.
    if (!result)
        return;
    QCOMPARE(describe(*result), runs);
    // The reading is exact: written again, it is the text it was read from,
    // the colour's digits in upper case.
    QCOMPARE(writeFontMarkup(*result).toUpper(), markup.toUpper());
}

// Supplies a main with a QCoreApplication, enough for tests that open no window. The moc file
// included after it holds the meta-object code for the Q_OBJECT class declared in this source;
// without it the test would not link.
QTEST_GUILESS_MAIN(tst_Gradient)
#include "tst_gradient.moc"
