#include "core/colourtext.h"
#include "gradient/gradient.h"
#include "gradient/outputform.h"
#include "gradient/resultlength.h"
#include "formtests.h"
#include "programrun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

// What the places a result goes to make of the short colour codes, read by
// their own readers: chromium for the two HTML forms (tests/js/chromium.mjs),
// @bbob/parser for BBCode and mfm-js for MFM (tests/js/read_colours.mjs),
// run by node; and a
// result's length in each place's own units, MFM's as chromium's text area,
// the post form's box, holds it.

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(OutputForm)
Q_DECLARE_METATYPE(ColourComponents)

namespace {

// A page loaded by chromium (tests/js/chromium.mjs), with a script that
// leaves a value in out once the body has loaded; that value.
std::optional<QJsonValue> chromiumOut(const QString &body, const QString &script, QString &error)
{
    const QJsonObject page{{u"body"_s, body}, {u"script"_s, script}};
    const std::optional<QByteArray> out =
        runProgram(QStringLiteral(QUORVANE_NODE),
                   {QStringLiteral(QUORVANE_JS "/chromium.mjs"), QStringLiteral(QUORVANE_CHROMIUM)},
                   QJsonDocument(page).toJson(QJsonDocument::Compact), error);
    if (!out)
        return std::nullopt;
    return QJsonDocument::fromJson("[" + *out + "]").array().at(0);
}

// Pieces of text [text, "RRGGBB" or null] as each UTF-16 unit of their text
// with its colour, "c RRGGBB", or "c -" for none.
QStringList unitsOf(const QJsonArray &pieces)
{
    QStringList shown;
    for (const QJsonValue &piece : pieces) {
        const QJsonArray pair = piece.toArray();
        const QString colour = pair[1].isNull() ? u"-"_s : pair[1].toString();
        for (QChar c : pair[0].toString())
            shown << QString(c) + u' ' + colour;
    }
    return shown;
}

// What a browser shows of HTML: each UTF-16 unit of its text, other than
// white space, with its colour, as "c RRGGBB".
std::optional<QStringList> browserShows(const QString &html, QString &error)
{
    const QString script = uR"(
const out = [];
const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
for (let node; (node = walker.nextNode());) {
    if (node.parentElement.closest('script'))
        continue;
    const rgb = getComputedStyle(node.parentElement).color.match(/\d+/g)
        .slice(0, 3).map(c => Number(c).toString(16).padStart(2, '0')).join('').toUpperCase();
    out.push([node.data, rgb]);
})"_s;
    const std::optional<QJsonValue> out = chromiumOut(html, script, error);
    if (!out)
        return std::nullopt;
    return unitsOf(out->toArray());
}

// What @bbob/parser or mfm-js shows, as browserShows; no colour as "-".
std::optional<QStringList> readerShows(OutputForm form, const QString &markup, QString &error)
{
    const QJsonArray request{QJsonObject{
        {u"form"_s, form == OutputForm::BBCode ? u"bbcode"_s : u"mfm"_s}, {u"text"_s, markup}}};
    const std::optional<QByteArray> output =
        runProgram(QStringLiteral(QUORVANE_NODE), {QStringLiteral(QUORVANE_JS "/read_colours.mjs")},
                   QJsonDocument(request).toJson(QJsonDocument::Compact), error);
    if (!output)
        return std::nullopt;
    return unitsOf(QJsonDocument::fromJson(*output).array().at(0).toArray());
}

// The entries of characters other than white space.
QStringList withoutWhiteSpace(const QStringList &shown)
{
    QStringList out;
    for (const QString &entry : shown) {
        if (!entry.front().isSpace())
            out << entry;
    }
    return out;
}

// A gradient whose colours all pair up: red to green in 16 steps moves each
// channel by 0x11.
GradientSettings pairingUp()
{
    return settingsOf(0, 16, 0, {255, 0, 0}, {0, 255, 0});
}

const QString Source = u"Quorvane 虹 <b>&amp;</b> [b]x[/b] $[x2 y] 😀 colours\r\n two lines"_s;

} // namespace

class tst_Destinations : public QObject
{
    Q_OBJECT

private slots:
    void shortColourText_data();
    void shortColourText();
    void shortColoursWritten_data();
    void shortColoursWritten();
    void shortColoursRead_data();
    void shortColoursRead();
    void lengths_data();
    void lengths();
    void mfmLengthAsTheTextAreaHoldsIt();
};

void tst_Destinations::shortColourText_data()
{
    QTest::addColumn<ColourComponents>("colour");
    QTest::addColumn<QString>("text");

    QTest::newRow("red") << ColourComponents{255, 0, 0} << u"F00"_s;
    QTest::newRow("black") << ColourComponents{0, 0, 0} << u"000"_s;
    QTest::newRow("white") << ColourComponents{255, 255, 255} << u"FFF"_s;
    QTest::newRow("every channel pairs up") << ColourComponents{0x33, 0x66, 0x99} << u"369"_s;
    QTest::newRow("0x11 is 1") << ColourComponents{0x11, 0x00, 0xEE} << u"10E"_s;
    QTest::newRow("one channel does not") << ColourComponents{0xFF, 0x00, 0x01} << u"FF0001"_s;
    QTest::newRow("none does") << ColourComponents{0x12, 0x34, 0x56} << u"123456"_s;
    QTest::newRow("a pair of unlike digits") << ColourComponents{0xF0, 0xF0, 0xF0} << u"F0F0F0"_s;
}

void tst_Destinations::shortColourText()
{
    QFETCH(ColourComponents, colour);
    QFETCH(QString, text);
    QCOMPARE(formatShortColourText(colour), text);
    // Read back as the six digits it stands for.
    QCOMPARE(readHexColour(text), std::optional(colour));
}

void tst_Destinations::shortColoursWritten_data()
{
    QTest::addColumn<OutputForm>("form");
    QTest::addColumn<bool>("merge");
    QTest::addColumn<QString>("prefix"); // what stands before the digits

    QTest::newRow("font") << OutputForm::FontTags << false << u"<font color=#"_s;
    QTest::newRow("span") << OutputForm::SpanStyles << false << u"color:#"_s;
    QTest::newRow("BBCode") << OutputForm::BBCode << false << u"[color=#"_s;
    QTest::newRow("MFM") << OutputForm::Mfm << false << u"$[fg.color="_s;
    QTest::newRow("MFM, merged") << OutputForm::Mfm << true << u"$[fg.color="_s;
}

// The short form changes the colours' digits and nothing else: each colour
// whose digits pair up is written in three, the others in six.
void tst_Destinations::shortColoursWritten()
{
    QFETCH(OutputForm, form);
    QFETCH(bool, merge);
    QFETCH(QString, prefix);

    GradientSettings settings = pairingUp();
    settings.stepCount = 17; // one unit halfway, at the stop
    settings.stops = {{{0x12, 0x34, 0x56}, 50}};
    const GradientRuns runs = gradientRuns(Source, settings);
    QVERIFY(!runs.overflow);
    const QString longForm = writeMarkup(runs.runs, form, {true, merge, false});
    const QString shortForm = writeMarkup(runs.runs, form, {true, merge, true});

    const QRegularExpression pairs(QRegularExpression::escape(prefix) +
                                   u"([0-9A-F])\\1([0-9A-F])\\2([0-9A-F])\\3"_s);
    QString expected = longForm;
    expected.replace(pairs, prefix + u"\\1\\2\\3"_s);
    QCOMPARE(shortForm, expected);
    QVERIFY(shortForm.contains(prefix + u"F00"_s));
    QVERIFY(shortForm.contains(prefix + u"123456"_s));
    QVERIFY(shortForm.size() < longForm.size());
}

void tst_Destinations::shortColoursRead_data()
{
    QTest::addColumn<OutputForm>("form");
    QTest::addColumn<bool>("merge");

    QTest::newRow("font: the browser's legacy colour parsing")
        << OutputForm::FontTags << false;
    QTest::newRow("span: CSS") << OutputForm::SpanStyles << false;
    QTest::newRow("BBCode") << OutputForm::BBCode << false;
    QTest::newRow("BBCode, merged") << OutputForm::BBCode << true;
    QTest::newRow("MFM") << OutputForm::Mfm << false;
    QTest::newRow("MFM, merged") << OutputForm::Mfm << true;
}

// Each place reads the short codes as the colours they stand for.
void tst_Destinations::shortColoursRead()
{
    QFETCH(OutputForm, form);
    QFETCH(bool, merge);

    GradientSettings settings = pairingUp();
    settings.blanksUncoloured = true;
    const GradientRuns runs = gradientRuns(Source, settings);
    QVERIFY(!runs.overflow);
    const QString markup = writeMarkup(runs.runs, form, {true, merge, true});
    QVERIFY(markup.contains(u"F00"_s));

    QString error;
    const std::optional<QStringList> shown =
        isHtmlForm(form) ? browserShows(markup, error) : readerShows(form, markup, error);
    QVERIFY2(shown, qPrintable(error));
    QCOMPARE(withoutWhiteSpace(*shown), withoutWhiteSpace(shownByRuns(runs.runs)));
}

void tst_Destinations::lengths_data()
{
    QTest::addColumn<OutputForm>("form");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("length");

    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
    QTest::newRow("MFM: letters") << OutputForm::Mfm << u"abc"_s << qsizetype(3);
    QTest::newRow("MFM: CR LF is one LF") << OutputForm::Mfm << u"a\r\nb"_s << qsizetype(3);
    QTest::newRow("MFM: a lone CR or LF is one") << OutputForm::Mfm << u"a\rb\nc"_s << qsizetype(5);
    QTest::newRow("MFM: an emoji beyond 16 bits is two units")
        << OutputForm::Mfm << u"😀"_s << qsizetype(2);
    QTest::newRow("MFM: a family of three is eight") << OutputForm::Mfm << family << qsizetype(8);
    QTest::newRow("MFM: empty") << OutputForm::Mfm << QString() << qsizetype(0);
    QTest::newRow("MFM: a unit of markup")
        << OutputForm::Mfm << u"$[fg.color=F00 a]"_s << qsizetype(17);
    QTest::newRow("BBCode: an emoji is one character")
        << OutputForm::BBCode << u"😀"_s << qsizetype(1);
    QTest::newRow("BBCode: a family is one character")
        << OutputForm::BBCode << family << qsizetype(1);
    QTest::newRow("font: a letter with its mark is one")
        << OutputForm::FontTags << u"e\u0301x"_s << qsizetype(2);
    QTest::newRow("span: CR LF is one line break, a lone CR another")
        << OutputForm::SpanStyles << u"a\r\n\rb"_s << qsizetype(4);
    QTest::newRow("font: a flag") << OutputForm::FontTags << u"\U0001F1EF\U0001F1F5"_s
                                  << qsizetype(1);
}

void tst_Destinations::lengths()
{
    QFETCH(OutputForm, form);
    QFETCH(QString, text);
    QFETCH(qsizetype, length);

    const ResultLength measured = resultLength(text, form);
    QCOMPARE(measured.length, length);
    QCOMPARE(measured.limit, form == OutputForm::Mfm ? MisskeyNoteLimit : 0);
    QVERIFY(!measured.overLimit());

    // Only MFM has a limit, and 3,000 units are within it.
    const QString full(MisskeyNoteLimit, u'x');
    QVERIFY(!resultLength(full, form).overLimit());
    QCOMPARE(resultLength(full + u'x', form).overLimit(), form == OutputForm::Mfm);
    QCOMPARE(resultLength(full + u"\r\n"_s, OutputForm::Mfm).length, MisskeyNoteLimit + 1);
}

// The post form counts its text area's value: what chromium's text area
// holds of a converted result, line breaks and all, is as long as the
// program says.
void tst_Destinations::mfmLengthAsTheTextAreaHoldsIt()
{
    GradientSettings settings = pairingUp();
    settings.perLine = 0;
    const GradientRuns runs =
        gradientRuns(u"a\r\nb\rc\n😀 \U0001F468\u200D\U0001F469\u200D\U0001F467\r\n"_s, settings);
    QVERIFY(!runs.overflow);
    const QString markup = writeMarkup(runs.runs, OutputForm::Mfm, {true, false, true});
    QJsonArray texts{markup, u"\r\n\r\n"_s, u"x\ry"_s};

    QString json = QString::fromUtf8(QJsonDocument(texts).toJson(QJsonDocument::Compact));
    json.replace(u'<', u"\\u003c"_s);
    QString error;
    const std::optional<QJsonValue> out =
        chromiumOut(u"<textarea id=box></textarea>"_s,
                    u"const out = "_s + json +
                        u".map(text => { box.value = text; return box.value.length; });"_s,
                    error);
    QVERIFY2(out, qPrintable(error));
    const QJsonArray lengths = out->toArray();
    QCOMPARE(lengths.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i)
        QCOMPARE(resultLength(texts[i].toString(), OutputForm::Mfm).length,
                 qsizetype(lengths[i].toInt()));
}

QTEST_GUILESS_MAIN(tst_Destinations)
#include "tst_destinations.moc"
