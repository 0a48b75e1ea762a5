#include "files/codepage.h"
#include "files/htmlfile.h"
#include "gradient/bbcodemarkup.h"
#include "gradient/outputform.h"
#include "formtests.h"
#include "programrun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QTest>

// The output forms read by real parsers, as the places they go to read them:
// the HTML forms, and the saved HTML files, by html5lib (the WHATWG parsing
// algorithm of the browsers), BBCode by Parse::BBCode (a forum's kind of
// BBCode parser) and html5lib after it. What they show must be the source's
// characters in the gradient's colours, with its line breaks. Both parsers
// are Debian packages that the test command installs (python3-html5lib,
// libparse-bbcode-perl); their scripts are in parsers/.

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(OutputForm)
Q_DECLARE_METATYPE(GradientSettings)
Q_DECLARE_METATYPE(MarkupOptions)

namespace {

constexpr qint16 PerLine = -1;

// What html5lib shows of an HTML document: each character with its colour,
// "-" for none, and "\n" for each <br>. The markup's own line breaks are
// white space that shows nothing after a <br>, and are left out.
std::optional<QStringList> browserShows(const QByteArray &html, const QString &encoding,
                                        QString &error)
{
    QStringList arguments{QStringLiteral(QUORVANE_PARSERS "/html_colours.py")};
    if (!encoding.isEmpty())
        arguments << encoding;
    const std::optional<QByteArray> output =
        runProgram(QStringLiteral(QUORVANE_PYTHON), arguments, html, error, 60000);
    if (!output)
        return std::nullopt;
    QStringList shown;
    for (const QByteArray &line : output->split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonArray piece = QJsonDocument::fromJson(line).array();
        if (piece.size() == 1) {
            shown << QStringLiteral("\n");
            continue;
        }
        const QString colour = piece[1].isNull() ? QStringLiteral("-") : piece[1].toString();
        for (QChar c : piece[0].toString()) {
            if (c != u'\n')
                shown << QString(c) + u' ' + colour;
        }
    }
    return shown;
}

const QString Family = QStringLiteral(u"\U0001F468\u200D\U0001F469\u200D\U0001F467");
const QString Flag = QStringLiteral(u"\U0001F1EF\U0001F1F5");
// Characters that each form reads as markup, and some that none does.
const QString Marks = QStringLiteral(u"<b>&amp;</b> [b]x[/b] [color=#FF0000]y[/color] a[[ ] "
                                     u"$[x2 🍮] **z** @ai :smile: 日本語");

} // namespace

class tst_RoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void throughRealParsers_data();
    void throughRealParsers();
    void savedFileThroughBrowser_data();
    void savedFileThroughBrowser();
};

void tst_RoundTrip::throughRealParsers_data()
{
    QTest::addColumn<OutputForm>("form");
    QTest::addColumn<QString>("source");
    QTest::addColumn<GradientSettings>("settings");
    QTest::addColumn<MarkupOptions>("options");

    const struct {
        const char *name;
        OutputForm form;
    } forms[] = {{"font", OutputForm::FontTags},
                 {"span", OutputForm::SpanStyles},
                 {"bbcode", OutputForm::BBCode}};
    const struct {
        const char *name;
        QString source;
        GradientSettings settings;
    } sources[] = {
        {"per character", Marks + u"\r\n"_s + Family + Flag, settingsOf(0, 0, 0)},
        {"per line", Marks + u"\r\n\r\n"_s + Marks + u"\r\n"_s, settingsOf(0, 0, PerLine)},
        {"fold-back and steps", Marks, settingsOf(1, 5, 0)},
        {"one colour", Marks + u"\r\n"_s + Marks,
         settingsOf(0, 0, 0, {0x12, 0x34, 0x56}, {0x12, 0x34, 0x56})},
        {"one colour per line", Marks + u"\r\n"_s + Marks,
         settingsOf(0, 0, PerLine, {0x12, 0x34, 0x56}, {0x12, 0x34, 0x56})},
    };
    for (const auto &form : forms) {
        for (const auto &source : sources) {
            for (bool merge : {false, true}) {
                QTest::addRow("%s, %s%s", form.name, source.name, merge ? ", merged" : "")
                    << form.form << source.source << source.settings << MarkupOptions{true, merge};
            }
        }
    }
}

// Escaped, every form shows exactly the source, in the gradient's colours.
void tst_RoundTrip::throughRealParsers()
{
    QFETCH(OutputForm, form);
    QFETCH(QString, source);
    QFETCH(GradientSettings, settings);
    QFETCH(MarkupOptions, options);

    const GradientRuns runs = gradientRuns(source, settings);
    QVERIFY(!runs.overflow);
    const QString markup = writeMarkup(runs.runs, form, options);

    QString error;
    QByteArray html = markup.toUtf8();
    if (form == OutputForm::BBCode) {
        const std::optional<QByteArray> rendered =
            runProgram(QStringLiteral(QUORVANE_PERL),
                       {QStringLiteral(QUORVANE_PARSERS "/bbcode_html.pl")}, html, error, 60000);
        QVERIFY2(rendered, qPrintable(error));
        html = *rendered;
    }
    const std::optional<QStringList> shown = browserShows(html, u"utf-8"_s, error);
    QVERIFY2(shown, qPrintable(error));
    QStringList expected = shownByRuns(runs.runs);
    // A forum shows nothing of the line breaks that end a post.
    if (form == OutputForm::BBCode) {
        while (!expected.isEmpty() && expected.back() == u"\n"_s)
            expected.removeLast();
    }
    QCOMPARE(*shown, expected);
}

void tst_RoundTrip::savedFileThroughBrowser_data()
{
    QTest::addColumn<OutputForm>("form");
    QTest::addColumn<QByteArray>("codePage");

    const QByteArray cp932(JapaneseCodePage);
    QTest::newRow("font, UTF-8") << OutputForm::FontTags << "UTF-8"_ba;
    QTest::newRow("font, Shift_JIS") << OutputForm::FontTags << cp932;
    QTest::newRow("span, UTF-8") << OutputForm::SpanStyles << "UTF-8"_ba;
    QTest::newRow("span, Shift_JIS") << OutputForm::SpanStyles << cp932;
}

// A file that declares its code page is read in it by a browser that is
// told nothing else: Japanese in code page 932 as it stands, emoji through
// their numeric references, the escaped markup characters as text.
void tst_RoundTrip::savedFileThroughBrowser()
{
    QFETCH(OutputForm, form);
    QFETCH(QByteArray, codePage);

    // Code page 932's own characters that browsers read otherwise (～ as
    // U+301C) or html5lib not at all (①) are checked as bytes in tst_files.
    const QString source = Marks + u"\r\n"_s + Family + u"ｶﾀｶﾅ"_s + Flag;
    const GradientRuns runs = gradientRuns(source, settingsOf(1, 0, 0));
    QVERIFY(!runs.overflow);
    const QString markup = writeMarkup(runs.runs, form, MarkupOptions{true, false});
    const std::optional<QByteArray> file = encodeHtmlFile(markup, codePage.constData(), true);
    QVERIFY(file);

    QString error;
    const std::optional<QStringList> shown = browserShows(*file, QString(), error);
    QVERIFY2(shown, qPrintable(error));
    QCOMPARE(*shown, shownByRuns(runs.runs));
}

QTEST_GUILESS_MAIN(tst_RoundTrip)
#include "tst_roundtrip.moc"
