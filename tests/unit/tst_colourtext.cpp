/*
 * Checks how six-character colour texts are read, cleaned and written, and how colour components
 * are packed into one integer and split again. Qt Test runs each _data method first, then calls
 * the slot of the same base name once per row, which fetches the columns by name. The
 * typed-character and clean-up rows come from tables in a header, the rest are written out here.
 * No row depends on another, so rows can be added in any order.
 */
#include "colourtexttables.h"
#include "core/colourtext.h"

#include <QTest>

class tst_ColourText : public QObject
{
    Q_OBJECT

private slots:
    void typedCharacters_data();
    void typedCharacters();
    void cleanUp_data();
    void cleanUp();
    void pairReading_data();
    void pairReading();
    void sixCharacterTexts_data();
    void sixCharacterTexts();
    void formatting_data();
    void formatting();
};

void tst_ColourText::typedCharacters_data()
{
    QTest::addColumn<QChar>("typed");
    QTest::addColumn<bool>("admitted");
    for (const TypedCharacterRow &row : TypedCharacterRows)
        QTest::newRow(row.name) << QChar(row.typed) << row.admitted;
}

void tst_ColourText::typedCharacters()
{
    QFETCH(QChar, typed);
    QFETCH(bool, admitted);
    QCOMPARE(admitsTypedCharacter(typed), admitted);
}

void tst_ColourText::cleanUp_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cleaned");
    // The input is decoded as UTF-16 up to its terminating zero, so a row may hold characters of
    // any script; the expected text goes through Latin-1 and cannot.
    for (const CleanUpRow &row : CleanUpRows)
        QTest::newRow(row.name) << QString::fromUtf16(row.text) << QString::fromLatin1(row.cleaned);
}

void tst_ColourText::cleanUp()
{
    QFETCH(QString, text);
    QFETCH(QString, cleaned);
    QCOMPARE(cleanColourText(text), cleaned);
    // A cleaned text is a colour text: cleaning it again changes nothing.
    QCOMPARE(cleanColourText(cleaned), cleaned);
}

void tst_ColourText::pairReading_data()
{
    QTest::addColumn<QString>("pair");
    QTest::addColumn<int>("value");

    // Takes UTF-16 literals so that the full-width digits below reach the reader as they stand.
    auto row = [](const char *name, const char16_t *pair, int value) {
        QTest::newRow(name) << QString::fromUtf16(pair) << value;
    };
    row("1E", u"1E", 30);
    row("ff", u"ff", 255);
    row("Ff mixed case", u"Ff", 255);
    row("00", u"00", 0);
    row("09", u"09", 9);
    // Reading stops at the first character that is no digit and keeps what it has: the 1 counts as
    // 1, not as a sixteens digit worth 16.
    row("stops at G", u"1G", 1);
    row("no digit", u"GH", 0);
    row("non-digit first", u"G1", 0);
    row("leading blank skipped", u" 1", 1);
    row("trailing blank skipped", u"1 ", 1);
    row("tab skipped", u"\tF", 15);
    row("line feed skipped", u"\nA", 10);
    row("two blanks", u"  ", 0);
    row("tab and line feed", u"\t\n", 0);
    row("carriage return is no blank", u"\r1", 0);
    row("minus sign stops", u"-1", 0);
    row("number sign stops", u"#F", 0);
    row("full-width digits", u"１２", 0);
}

void tst_ColourText::pairReading()
{
    QFETCH(QString, pair);
    QFETCH(int, value);
    QCOMPARE(readHexPair(pair), value);
}

void tst_ColourText::sixCharacterTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");

    auto row = [](const char *name, const char16_t *text, bool read, int r, int g, int b) {
        QTest::newRow(name) << QString::fromUtf16(text) << read << r << g << b;
    };
    row("123456", u"123456", true, 18, 52, 86);
    row("lower case read", u"ff8000", true, 255, 128, 0);
    row("white", u"FFFFFF", true, 255, 255, 255);
    row("no digit reads black", u"GHIJKL", true, 0, 0, 0);
    row("1G0000", u"1G0000", true, 1, 0, 0);
    // The text splits into the pairs " 1", " 2" and " 3", and each pair skips its own blank,
    // giving 1, 2 and 3.
    row("blanks inside pairs", u" 1 2 3", true, 1, 2, 3);
    row("five characters", u"12345", false, 0, 0, 0);
    row("seven characters", u"1234567", false, 0, 0, 0);
    row("empty", u"", false, 0, 0, 0);
    // The length is judged with the blanks counted: six digits and two blanks make eight
    // characters, so nothing is read.
    row("eight with blanks", u"12 34 56", false, 0, 0, 0);
}

void tst_ColourText::sixCharacterTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, read);
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);

    const std::optional<ColourComponents> colour = readColourText(text);
    // A failed comparison leaves the slot, so the components below are dereferenced only when
    // there is a colour. In rows that expect none, the three zeros are fillers and are not
    // compared.
    QCOMPARE(colour.has_value(), read);
    if (read) {
        QCOMPARE(colour->red, red);
        QCOMPARE(colour->green, green);
        QCOMPARE(colour->blue, blue);
    }
}

void tst_ColourText::formatting_data()
{
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    QTest::addColumn<QString>("text");

    QTest::newRow("orange") << 255 << 128 << 0 << QStringLiteral("FF8000");
    QTest::newRow("black") << 0 << 0 << 0 << QStringLiteral("000000");
    QTest::newRow("white") << 255 << 255 << 255 << QStringLiteral("FFFFFF");
    QTest::newRow("single digits get their zero") << 10 << 0 << 171 << QStringLiteral("0A00AB");
    QTest::newRow("components keep their order") << 1 << 2 << 3 << QStringLiteral("010203");
    QTest::newRow("sixteen") << 16 << 15 << 240 << QStringLiteral("100FF0");
}

void tst_ColourText::formatting()
{
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    QFETCH(QString, text);

    // Red sits in the lowest byte and blue in the highest of the three: the orange row, 255, 128,
    // 0, gives 255 + 256 * 128 = 33023.
    const qint32 value = red + 256 * green + 65536 * blue;
    const ColourComponents colour{red, green, blue};
    QCOMPARE(splitColourValue(value), colour);
    QCOMPARE(colourValue(colour), value);
    QCOMPARE(formatColourText(colour), text);
    // What the picker writes, the field reads back to the same colour.
    QCOMPARE(readColourText(text), (std::optional<ColourComponents>({red, green, blue})));
}

// A core application is enough, as nothing here draws or needs a font.
QTEST_GUILESS_MAIN(tst_ColourText)
#include "tst_colourtext.moc"
