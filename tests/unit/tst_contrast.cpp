/*
 * Splits packed colour values into components and compares their luminance and contrast with
 * tabled figures. The luminance rows try the coefficients and the sRGB curve alone; the ratio rows
 * try two luminances combined, and the 3:1 limit that readsOn() applies.
 */
#include "core/contrast.h"

#include <QTest>

// The contrast of two colours as WCAG 2.x measures it, against the figures
// that WCAG's own examples and the common contrast checkers give.
class tst_Contrast : public QObject
{
    Q_OBJECT

private slots:
    void ratio_data();
    void ratio();
    void luminance_data();
    void luminance();
};

void tst_Contrast::ratio_data()
{
    QTest::addColumn<int>("text"); // colour value red + 256 * green + 65536 * blue
    QTest::addColumn<int>("background");
    QTest::addColumn<double>("expected");
    QTest::addColumn<bool>("reads"); // 3:1 or more

    // Copies the level into all three bytes: 0x77 becomes 0x777777.
    auto grey = [](int level) { return level * 0x010101; };
    // The largest ratio there is: (1 + 0.05) / (0 + 0.05) = 21.
    QTest::newRow("black on white") << 0x000000 << 0xFFFFFF << 21.0 << true;
    QTest::newRow("white on white") << 0xFFFFFF << 0xFFFFFF << 1.0 << false;
    QTest::newRow("777777 on white") << grey(0x77) << 0xFFFFFF << 4.478 << true;
    QTest::newRow("767676 on white") << grey(0x76) << 0xFFFFFF << 4.542 << true;
    QTest::newRow("red on white") << 0x0000FF << 0xFFFFFF << 3.998 << true;
    QTest::newRow("red on black") << 0x0000FF << 0x000000 << 5.252 << true;
    QTest::newRow("blue on white") << 0xFF0000 << 0xFFFFFF << 8.592 << true;
    QTest::newRow("yellow on white") << 0x00FFFF << 0xFFFFFF << 1.074 << false;
    // Row names give RRGGBB, but the value has red in its lowest byte, so FF8000 is written
    // 0x0080FF.
    QTest::newRow("orange FF8000 on white") << 0x0080FF << 0xFFFFFF << 2.518 << false;
    QTest::newRow("808080 on white") << grey(0x80) << 0xFFFFFF << 3.949 << true;
    QTest::newRow("808080 on black") << grey(0x80) << 0x000000 << 5.317 << true;
    // The greys on either side of 3:1.
    QTest::newRow("949494 on white, the lightest that reads")
        << grey(0x94) << 0xFFFFFF << 3.033 << true;
    // The limit applies to the unrounded ratio: 2.995 would pass if rounded to 3.0 first.
    QTest::newRow("959595 on white") << grey(0x95) << 0xFFFFFF << 2.995 << false;
    QTest::newRow("595959 on black") << grey(0x59) << 0x000000 << 2.998 << false;
    QTest::newRow("5A5A5A on black, the darkest that reads")
        << grey(0x5A) << 0x000000 << 3.045 << true;
    // Both sides of sRGB's linear segment: 10 is below its knee, 11 above.
    QTest::newRow("0A0A0A on black") << grey(0x0A) << 0x000000 << 1.061 << false;
    QTest::newRow("0B0B0B on black") << grey(0x0B) << 0x000000 << 1.067 << false;
}

void tst_Contrast::ratio()
{
    QFETCH(int, text);
    QFETCH(int, background);
    QFETCH(double, expected);
    QFETCH(bool, reads);

    const ColourComponents a = splitColourValue(text);
    const ColourComponents b = splitColourValue(background);
    // The expected figures have three decimals, so half a unit of the last one is allowed.
    QVERIFY2(std::abs(contrastRatio(a, b) - expected) < 0.0005,
             qPrintable(QString::number(contrastRatio(a, b), 'f', 6)));
    // The lighter colour is divided by the darker, whichever is the text, so swapping them must
    // change neither the ratio nor the verdict.
    QCOMPARE(contrastRatio(b, a), contrastRatio(a, b));
    QCOMPARE(readsOn(a, b), reads);
    QCOMPARE(readsOn(b, a), reads);
}

void tst_Contrast::luminance_data()
{
    QTest::addColumn<int>("colour");
    QTest::addColumn<double>("expected");

    QTest::newRow("black") << 0x000000 << 0.0;
    // The three coefficients add up to 1: 0.2126 + 0.7152 + 0.0722.
    QTest::newRow("white") << 0xFFFFFF << 1.0;
    // The three coefficients alone.
    QTest::newRow("red") << 0x0000FF << 0.2126;
    QTest::newRow("green") << 0x00FF00 << 0.7152;
    QTest::newRow("blue") << 0xFF0000 << 0.0722;
    // Equal components leave the curve's own value: 10 / 255 = 0.0392, divided by 12.92, is about
    // 0.003035.
    QTest::newRow("grey 10, on the linear segment") << 0x0A0A0A << 10 / 255.0 / 12.92;
    QTest::newRow("grey 128") << 0x808080 << 0.2158605;
}

void tst_Contrast::luminance()
{
    QFETCH(int, colour);
    QFETCH(double, expected);
    // An absolute tolerance also serves black, where the expected 0 would leave a relative one no
    // room.
    QVERIFY2(std::abs(relativeLuminance(splitColourValue(colour)) - expected) < 1e-6,
             qPrintable(QString::number(relativeLuminance(splitColourValue(colour)), 'f', 8)));
}

QTEST_GUILESS_MAIN(tst_Contrast)
#include "tst_contrast.moc"
