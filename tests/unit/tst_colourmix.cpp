#include "core/csscolour.h"
#include "gradient/colourmix.h"
#include "gradient/fontmarkup.h"
#include "gradient/gradient.h"
#include "formtests.h"
#include "gradient/outputform.h"
#include "programrun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>

// The colour mixes beside the design's: CSS Color 4's spaces and gamut
// mapping, the stops between colour 1 and colour 2, the presets, and how the
// generator walks them, with blanks left without a colour. OKLab and OKLCH
// are held to colorjs.io (tests/js/colour_mix.mjs), the implementation of CSS
// Color 4 by its editors, run by node: every colour within one step per
// channel of it, and that step only where colorjs.io's channel lies at an
// exact half.

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(MixSpace)
Q_DECLARE_METATYPE(HueArc)
Q_DECLARE_METATYPE(QList<ColourStop>)
Q_DECLARE_METATYPE(ColourComponents)

namespace {

constexpr qint16 PerLine = -1;
constexpr ColourComponents Black{0, 0, 0};
constexpr ColourComponents White{255, 255, 255};
constexpr ColourComponents Red{255, 0, 0};
constexpr ColourComponents Lime{0, 255, 0};
constexpr ColourComponents Blue{0, 0, 255};

QString hex(const ColourComponents &c)
{
    return formatColourText(c);
}

// A gradient as the generator gets it.
GradientSettings mixed(MixSpace space, ColourComponents colour1, ColourComponents colour2,
                       QList<ColourStop> stops = {}, HueArc hue = HueArc::Shorter)
{
    GradientSettings settings;
    settings.colour1 = colour1;
    settings.colour2 = colour2;
    settings.space = space;
    settings.hue = hue;
    settings.stops = std::move(stops);
    return settings;
}

QStringList unitColours(const QList<GradientRun> &runs)
{
    QStringList colours;
    for (const GradientRun &run : runs) {
        if (!run.lineBreak && !run.blank)
            colours << hex(run.colour);
    }
    return colours;
}

// The walk of the design, written out for the tests: the top position of n
// units and the position of each unit in turn.
struct Walked {
    int top;
    QList<int> positions;
};

Walked walk(int units, int foldBack, int stepCount)
{
    int top = int(std::nearbyint(double(units - 1) / double(foldBack + 1)));
    if (stepCount >= 2)
        top = stepCount - 1;
    top = std::max(top, 1);
    return {top, designPositions(units, top, foldBack != 0)};
}

const char *spaceName(MixSpace space)
{
    switch (space) {
    case MixSpace::Srgb:
        return "srgb";
    case MixSpace::Oklab:
        return "oklab";
    case MixSpace::Oklch:
        return "oklch";
    }
    return "";
}

// A gradient for colorjs.io: its stops in order of place, colour 1 and
// colour 2 at the ends, and the places along it to mix at.
QJsonObject forColorJs(const GradientSettings &settings, const QList<double> &at)
{
    QList<ColourStop> stops = settings.stops;
    std::stable_sort(stops.begin(), stops.end(),
                     [](const ColourStop &a, const ColourStop &b) { return a.place < b.place; });
    // Appended one by one: braces around a single array would copy it.
    QJsonArray layout;
    layout.append(QJsonArray{u"#"_s + hex(settings.colour1), 0});
    for (const ColourStop &stop : stops)
        layout.append(QJsonArray{u"#"_s + hex(stop.colour), stop.place / 100});
    layout.append(QJsonArray{u"#"_s + hex(settings.colour2), 1});
    QJsonArray places;
    for (double t : at)
        places.append(t);
    return {{u"space"_s, QString::fromLatin1(spaceName(settings.space))},
            {u"hue"_s, settings.hue == HueArc::Longer ? u"longer"_s : u"shorter"_s},
            {u"stops"_s, layout},
            {u"at"_s, places}};
}

// What colorjs.io mixes: for each gradient, each colour as three channels of
// 0..255, unrounded.
std::optional<QList<QList<std::array<double, 3>>>> colorJsMixes(const QJsonArray &gradients,
                                                                 QString &error)
{
    const std::optional<QByteArray> output =
        runProgram(QStringLiteral(QUORVANE_NODE), {QStringLiteral(QUORVANE_JS "/colour_mix.mjs")},
                   QJsonDocument(gradients).toJson(QJsonDocument::Compact), error);
    if (!output)
        return std::nullopt;
    QList<QList<std::array<double, 3>>> mixes;
    for (const QJsonValue &gradient : QJsonDocument::fromJson(*output).array()) {
        QList<std::array<double, 3>> colours;
        for (const QJsonValue &colour : gradient.toArray()) {
            const QJsonArray c = colour.toArray();
            colours.append({c[0].toDouble(), c[1].toDouble(), c[2].toDouble()});
        }
        mixes.append(colours);
    }
    return mixes;
}

// Whether a component is colorjs.io's channel rounded to the nearest, or,
// where that lies at an exact half, either neighbour.
bool agrees(int component, double channel)
{
    const double nearest = std::floor(channel + 0.5);
    if (component == int(nearest))
        return true;
    const bool half = std::abs(channel - std::floor(channel) - 0.5) < 1e-6;
    return half && std::abs(component - channel) < 0.5 + 1e-6;
}

QString describe(const std::array<double, 3> &channels)
{
    return u"%1 %2 %3"_s.arg(channels[0], 0, 'f', 6).arg(channels[1], 0, 'f', 6).arg(channels[2], 0, 'f', 6);
}

} // namespace

class tst_ColourMix : public QObject
{
    Q_OBJECT

private slots:
    void knownColours_data();
    void knownColours();
    void roundTrip();
    void greysHaveNoHue();
    void gamutMapping_data();
    void gamutMapping();
    void mixEnds_data();
    void mixEnds();
    void stopsInOrderOfPlace();
    void hardEdge();
    void placesHeldInRange();
    void srgbStopsMixTheChannels();
    void hueWayRound_data();
    void hueWayRound();
    void greyTakesTheOtherHue();
    void presets();
    void designByDefault_data();
    void designByDefault();
    void walkTakesTheMix_data();
    void walkTakesTheMix();
    void blanks_data();
    void blanks();
    void blanksNotCounted_data();
    void blanksNotCounted();
    void blanksWritten_data();
    void blanksWritten();
    void againstColorJs();

private:
    void checkAgainstColorJs(const QList<GradientSettings> &gradients,
                             const QList<QList<double>> &places,
                             const QList<QList<ColourComponents>> &ours, const QStringList &names);
};

void tst_ColourMix::knownColours_data()
{
    QTest::addColumn<ColourComponents>("colour");
    QTest::addColumn<double>("lightness");
    QTest::addColumn<double>("chroma");
    QTest::addColumn<double>("hue");

    // As CSS Color 4's examples and colorjs.io give them, to five places.
    QTest::newRow("red") << Red << 0.62796 << 0.25768 << 29.2339;
    QTest::newRow("lime") << Lime << 0.86644 << 0.29483 << 142.4953;
    QTest::newRow("blue") << Blue << 0.45201 << 0.31321 << 264.0521;
    QTest::newRow("white") << White << 1.0 << 0.0 << -1.0;
    QTest::newRow("black") << Black << 0.0 << 0.0 << -1.0;
}

void tst_ColourMix::knownColours()
{
    QFETCH(ColourComponents, colour);
    QFETCH(double, lightness);
    QFETCH(double, chroma);
    QFETCH(double, hue);

    const Oklch lch = oklchOf(oklabOf(srgbOf(colour)));
    QVERIFY2(std::abs(lch.lightness - lightness) < 5e-6, qPrintable(QString::number(lch.lightness)));
    QVERIFY2(std::abs(lch.chroma - chroma) < 5e-6, qPrintable(QString::number(lch.chroma)));
    if (hue < 0) {
        QVERIFY(!lch.hue);
    } else {
        QVERIFY(lch.hue);
        QVERIFY2(std::abs(*lch.hue - hue) < 5e-4, qPrintable(QString::number(*lch.hue)));
    }
}

// Every colour of a grid through OKLab and OKLCH and back is itself.
void tst_ColourMix::roundTrip()
{
    for (int r = 0; r < 256; r += 15) {
        for (int g = 0; g < 256; g += 15) {
            for (int b = 0; b < 256; b += 15) {
                const ColourComponents colour{r, g, b};
                const Oklab lab = oklabOf(srgbOf(colour));
                QCOMPARE(hex(nearestComponents(srgbOf(lab))), hex(colour));
                QCOMPARE(hex(nearestComponents(mapIntoSrgb(oklchOf(lab)))), hex(colour));
            }
        }
    }
}

// Greys have no hue, and the least coloured colours beside them have one:
// a mix gives the other colour's hue to exactly the greys.
void tst_ColourMix::greysHaveNoHue()
{
    for (int v = 0; v < 256; ++v) {
        QVERIFY2(!oklchOf(oklabOf(srgbOf(ColourComponents{v, v, v}))).hue, qPrintable(QString::number(v)));
        for (const ColourComponents &near : {ColourComponents{v, v, v ^ 1},
                                             ColourComponents{v ^ 1, v, v},
                                             ColourComponents{v, v ^ 1, v}})
            QVERIFY2(oklchOf(oklabOf(srgbOf(near))).hue, qPrintable(hex(near)));
    }
}

void tst_ColourMix::gamutMapping_data()
{
    QTest::addColumn<double>("lightness");
    QTest::addColumn<double>("chroma");
    QTest::addColumn<double>("hue");

    QTest::newRow("a vivid green beyond sRGB") << 0.8 << 0.35 << 145.0;
    QTest::newRow("a deep blue beyond sRGB") << 0.4 << 0.4 << 265.0;
    QTest::newRow("a light red beyond sRGB") << 0.85 << 0.25 << 25.0;
    QTest::newRow("an orange of too much chroma") << 0.7 << 0.3 << 50.0;
}

// A colour beyond sRGB comes into it with its lightness and hue kept, not
// clipped channel by channel, which moves its hue further.
void tst_ColourMix::gamutMapping()
{
    QFETCH(double, lightness);
    QFETCH(double, chroma);
    QFETCH(double, hue);

    const Oklch origin{lightness, chroma, hue};
    const Srgb outside = srgbOf(oklabOf(origin));
    QVERIFY(!inSrgbGamut(outside));
    const Srgb mapped = mapIntoSrgb(origin);
    QVERIFY(inSrgbGamut(mapped));
    // Within a just noticeable difference of a colour of the same lightness
    // and hue and less chroma.
    double nearest = 1;
    for (double c = 0; c <= chroma; c += 0.0005)
        nearest = std::min(nearest, deltaEOK(oklabOf(mapped), oklabOf(Oklch{lightness, c, hue})));
    QVERIFY2(nearest < 0.02, qPrintable(QString::number(nearest)));
    const Oklch back = oklchOf(oklabOf(mapped));
    QVERIFY(back.hue);
    QVERIFY(back.chroma < chroma);
    const Srgb clipped{std::clamp(outside.red, 0.0, 1.0), std::clamp(outside.green, 0.0, 1.0),
                       std::clamp(outside.blue, 0.0, 1.0)};
    QVERIFY(hex(nearestComponents(mapped)) != hex(nearestComponents(clipped)));
    const Oklch clippedBack = oklchOf(oklabOf(clipped));
    QVERIFY2(std::abs(*back.hue - hue) < std::abs(*clippedBack.hue - hue),
             qPrintable(QString::number(*clippedBack.hue)));
    // Out of the lightness range: white and black.
    QCOMPARE(hex(nearestComponents(mapIntoSrgb({1.2, chroma, hue}))), u"FFFFFF"_s);
    QCOMPARE(hex(nearestComponents(mapIntoSrgb({-0.1, chroma, hue}))), u"000000"_s);
}

void tst_ColourMix::mixEnds_data()
{
    QTest::addColumn<MixSpace>("space");
    QTest::addColumn<HueArc>("hue");
    QTest::newRow("sRGB") << MixSpace::Srgb << HueArc::Shorter;
    QTest::newRow("OKLab") << MixSpace::Oklab << HueArc::Shorter;
    QTest::newRow("OKLCH") << MixSpace::Oklch << HueArc::Shorter;
    QTest::newRow("OKLCH the longer way") << MixSpace::Oklch << HueArc::Longer;
}

// Colour 1 at 0, colour 2 at 1, each stop at its place: exactly their own.
void tst_ColourMix::mixEnds()
{
    QFETCH(MixSpace, space);
    QFETCH(HueArc, hue);

    const ColourComponents a{0x12, 0x34, 0x56};
    const ColourComponents b{0xFE, 0xDC, 0xBA};
    const ColourComponents stop{0x0F, 0xF0, 0x0F};
    const ColourMix mix(a, b, {{stop, 25}}, space, hue);
    QCOMPARE(hex(mix.colourAt(0)), hex(a));
    QCOMPARE(hex(mix.colourAt(0.25)), hex(stop));
    QCOMPARE(hex(mix.colourAt(1)), hex(b));
    // Beyond the ends, the ends.
    QCOMPARE(hex(mix.colourAt(-1)), hex(a));
    QCOMPARE(hex(mix.colourAt(2)), hex(b));
}

// The stops are laid out in order of place, whatever order they come in.
void tst_ColourMix::stopsInOrderOfPlace()
{
    const QList<ColourStop> ordered{{Red, 20}, {Lime, 50}, {Blue, 80}};
    const QList<ColourStop> shuffled{{Blue, 80}, {Red, 20}, {Lime, 50}};
    const ColourMix one(Black, White, ordered, MixSpace::Oklab, HueArc::Shorter);
    const ColourMix other(Black, White, shuffled, MixSpace::Oklab, HueArc::Shorter);
    for (int i = 0; i <= 100; ++i)
        QCOMPARE(hex(other.colourAt(i / 100.0)), hex(one.colourAt(i / 100.0)));
    QCOMPARE(hex(one.colourAt(0.5)), hex(Lime));
}

// Two stops at one place: the colour jumps there, the later one holding at
// the edge, and each side mixes towards its own stop.
void tst_ColourMix::hardEdge()
{
    for (MixSpace space : {MixSpace::Srgb, MixSpace::Oklab, MixSpace::Oklch}) {
        const ColourMix mix(Black, White, {{Red, 50}, {Blue, 50}}, space, HueArc::Shorter);
        QCOMPARE(hex(mix.colourAt(0.5)), hex(Blue));
        QCOMPARE(hex(mix.colourAt(0.4999999)), hex(Red));
        QCOMPARE(hex(mix.colourAt(0.5000001)), hex(Blue));
        // Halfway up each side lies between its two stops, not the other's.
        const ColourComponents low = mix.colourAt(0.25);
        const ColourComponents high = mix.colourAt(0.75);
        QVERIFY2(low.red > 0 && low.blue == 0, qPrintable(hex(low)));
        QVERIFY2(high.blue > high.red && high.blue > high.green && high.red > 0,
                 qPrintable(hex(high)));
    }
    // At colour 1's place a stop there holds, at colour 2's colour 2 does.
    const ColourMix ends(Black, White, {{Red, 0}, {Blue, 100}}, MixSpace::Oklab, HueArc::Shorter);
    QCOMPARE(hex(ends.colourAt(0)), hex(Red));
    QCOMPARE(hex(ends.colourAt(1)), hex(White));
}

void tst_ColourMix::placesHeldInRange()
{
    const ColourMix wild(Black, White, {{Red, -20}, {Blue, 250}, {Lime, std::nan("")}},
                         MixSpace::Oklab, HueArc::Shorter);
    const ColourMix held(Black, White, {{Red, 0}, {Blue, 100}, {Lime, 0}}, MixSpace::Oklab,
                         HueArc::Shorter);
    for (int i = 0; i <= 20; ++i)
        QCOMPARE(hex(wild.colourAt(i / 20.0)), hex(held.colourAt(i / 20.0)));
    QCOMPARE(hex(held.colourAt(0)), hex(Lime)); // the later of the two at 0
}

// In sRGB the stops mix channel by channel, a half to the even neighbour as
// the design rounds it.
void tst_ColourMix::srgbStopsMixTheChannels()
{
    const ColourMix mix(Black, White, {{{0x0A, 0x0A, 0x0A}, 50}}, MixSpace::Srgb, HueArc::Shorter);
    QCOMPARE(hex(mix.colourAt(0.125)), u"020202"_s); // 2.5
    QCOMPARE(hex(mix.colourAt(0.375)), u"080808"_s); // 7.5
    QCOMPARE(hex(mix.colourAt(0.75)), u"848484"_s);  // 132.5
    QCOMPARE(hex(mix.colourAt(0.875)), u"C2C2C2"_s); // 193.75
}

void tst_ColourMix::hueWayRound_data()
{
    QTest::addColumn<HueArc>("arc");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    // Red at about 29 degrees and blue at about 264: halfway the shorter way
    // lies at about 327 (a magenta), the longer way at about 147 (a green).
    QTest::newRow("shorter") << HueArc::Shorter << 320.0 << 334.0;
    QTest::newRow("longer") << HueArc::Longer << 140.0 << 154.0;
}

void tst_ColourMix::hueWayRound()
{
    QFETCH(HueArc, arc);
    QFETCH(double, low);
    QFETCH(double, high);

    const ColourComponents middle =
        ColourMix(Red, Blue, {}, MixSpace::Oklch, arc).colourAt(0.5);
    const Oklch lch = oklchOf(oklabOf(srgbOf(middle)));
    QVERIFY(lch.hue);
    QVERIFY2(*lch.hue > low && *lch.hue < high, qPrintable(QString::number(*lch.hue)));
}

// A grey end takes the other end's hue: white to blue stays blue all the
// way, where OKLab's straight line passes nothing else either, and a grey
// stop between red and blue makes two mixes of one hue each.
void tst_ColourMix::greyTakesTheOtherHue()
{
    const double blue = *oklchOf(oklabOf(srgbOf(Blue))).hue;
    const double red = *oklchOf(oklabOf(srgbOf(Red))).hue;
    const ColourMix toBlue(White, Blue, {}, MixSpace::Oklch, HueArc::Shorter);
    const ColourMix throughGrey(Red, Blue, {{{0x80, 0x80, 0x80}, 50}}, MixSpace::Oklch,
                                HueArc::Shorter);
    for (int i = 1; i < 10; ++i) {
        const Oklch a = oklchOf(oklabOf(srgbOf(toBlue.colourAt(i / 10.0))));
        QVERIFY(a.hue);
        QVERIFY2(std::abs(*a.hue - blue) < 4, qPrintable(QString::number(*a.hue)));
        const Oklch b = oklchOf(oklabOf(srgbOf(throughGrey.colourAt(i / 20.0))));
        QVERIFY(b.hue);
        QVERIFY2(std::abs(*b.hue - red) < 4, qPrintable(QString::number(*b.hue)));
    }
}

void tst_ColourMix::presets()
{
    const QList<GradientPreset> &presets = gradientPresets();
    QVERIFY(presets.size() >= 2);
    QCOMPARE(presets.front().name, u"虹"_s);
    QCOMPARE(hex(presets.front().colour1), u"FF0000"_s);
    QStringList names;
    for (const GradientPreset &preset : presets) {
        QVERIFY(!preset.name.isEmpty());
        QVERIFY(!names.contains(preset.name));
        names << preset.name;
        QVERIFY(!preset.stops.isEmpty());
        QVERIFY(preset.stops.size() <= MaxStops);
        double place = 0;
        for (const ColourStop &stop : preset.stops) {
            QVERIFY2(stop.place > place && stop.place < 100, qPrintable(preset.name));
            place = stop.place;
        }
    }
    // The rainbow goes round the hue circle once, red to violet, each colour
    // further round than the one before.
    const GradientPreset &rainbow = presets.front();
    QList<ColourComponents> colours{rainbow.colour1};
    for (const ColourStop &stop : rainbow.stops)
        colours << stop.colour;
    colours << rainbow.colour2;
    double previous = -1;
    for (const ColourComponents &colour : colours) {
        const double hue = *oklchOf(oklabOf(srgbOf(colour))).hue;
        QVERIFY2(hue > previous, qPrintable(hex(colour)));
        previous = hue;
    }
}

void tst_ColourMix::designByDefault_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<qint16>("foldBack");
    QTest::addColumn<qint16>("stepCount");
    QTest::addColumn<qint16>("perLine");

    QTest::newRow("eight letters") << u"abcdefgh"_s << qint16(0) << qint16(0) << qint16(0);
    QTest::newRow("fold-back") << u"abcdefg"_s << qint16(1) << qint16(0) << qint16(0);
    QTest::newRow("steps") << u"abcdefgh"_s << qint16(1) << qint16(3) << qint16(0);
    QTest::newRow("per line, blanks among them")
        << u"a b\r\n \r\n\r\nc"_s << qint16(0) << qint16(0) << PerLine;
    QTest::newRow("blanks per character") << u"a b\tc\u3000d"_s << qint16(0) << qint16(0)
                                          << qint16(0);
}

// Settings made without the new fields are the design's conversion: its
// sRGB arithmetic, blanks coloured as every other character.
void tst_ColourMix::designByDefault()
{
    QFETCH(QString, source);
    QFETCH(qint16, foldBack);
    QFETCH(qint16, stepCount);
    QFETCH(qint16, perLine);

    const GradientSettings settings{{0x12, 0x34, 0x56}, {0xFE, 0xDC, 0xBA}, foldBack, stepCount,
                                    perLine};
    QCOMPARE(settings.space, MixSpace::Srgb);
    QCOMPARE(settings.hue, HueArc::Shorter);
    QVERIFY(settings.stops.isEmpty());
    QVERIFY(!settings.blanksUncoloured);
    const GradientRuns runs = gradientRuns(source, settings);
    QVERIFY(std::none_of(runs.runs.begin(), runs.runs.end(),
                         [](const GradientRun &run) { return run.blank; }));
    QCOMPARE(writeFontMarkup(runs.runs),
             GenerateGradientMarkup(source, 0x12, 0x34, 0x56, 0xFE, 0xDC, 0xBA, foldBack,
                                    stepCount, perLine)
                 .text);
}

void tst_ColourMix::walkTakesTheMix_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<qint16>("foldBack");
    QTest::addColumn<qint16>("stepCount");
    QTest::addColumn<qint16>("perLine");

    QTest::newRow("nine letters") << u"abcdefghi"_s << qint16(0) << qint16(0) << qint16(0);
    QTest::newRow("fold-back: there and back")
        << u"abcdefghi"_s << qint16(1) << qint16(0) << qint16(0);
    QTest::newRow("fixed steps: the whole mix again and again")
        << u"abcdefghij"_s << qint16(0) << qint16(4) << qint16(0);
    QTest::newRow("fixed steps with fold-back")
        << u"abcdefghij"_s << qint16(1) << qint16(3) << qint16(0);
    QTest::newRow("per line") << u"1\r\n2\r\n3\r\n4\r\n5"_s << qint16(0) << qint16(0) << PerLine;
    QTest::newRow("per line, fold-back")
        << u"1\r\n2\r\n3\r\n4\r\n5\r\n"_s << qint16(1) << qint16(0) << PerLine;
}

// Each unit takes the mix at its position's share of the top position.
void tst_ColourMix::walkTakesTheMix()
{
    QFETCH(QString, source);
    QFETCH(qint16, foldBack);
    QFETCH(qint16, stepCount);
    QFETCH(qint16, perLine);

    GradientSettings settings = mixed(MixSpace::Oklch, Red, Blue, {{Lime, 40}, {White, 40}});
    settings.foldBack = foldBack;
    settings.stepCount = stepCount;
    settings.perLine = perLine;
    const GradientRuns runs = gradientRuns(source, settings);
    QVERIFY(!runs.overflow);
    const QStringList colours = unitColours(runs.runs);

    const ColourMix mix(Red, Blue, settings.stops, MixSpace::Oklch, HueArc::Shorter);
    const Walked walked = walk(int(colours.size()), foldBack, stepCount);
    QStringList expected;
    for (int position : walked.positions)
        expected << hex(mix.colourAt(double(position) / walked.top));
    QCOMPARE(colours, expected);
    QCOMPARE(colours.front(), hex(Red));
    if (stepCount == 0)
        QVERIFY(colours.contains(hex(Blue)));
    // Fold-back walks the stops there and back.
    if (foldBack && stepCount == 0) {
        QStringList back = colours;
        std::reverse(back.begin(), back.end());
        QCOMPARE(back, colours);
    }
}

void tst_ColourMix::blanks_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<qint16>("perLine");
    QTest::addColumn<QString>("shown"); // the source with each unit as u, each blank as _
    QTest::addColumn<QString>("without"); // the same source without its blanks

    QTest::newRow("space, ideographic space, tab")
        << u"a b\u3000c\td"_s << qint16(0) << u"u_u_u_u"_s << u"abcd"_s;
    QTest::newRow("blanks at both ends and in a row")
        << u"  ab \t"_s << qint16(0) << u"__uu__"_s << u"ab"_s;
    QTest::newRow("a space with a mark on it shows")
        << u"a \u0301b"_s << qint16(0) << u"uuu"_s << u"a \u0301b"_s;
    QTest::newRow("a no-break space is no blank")
        << u"a\u00A0b"_s << qint16(0) << u"uuu"_s << u"a\u00A0b"_s;
    QTest::newRow("line breaks between blanks")
        << u"a \r\n b"_s << qint16(0) << u"u_\n_u"_s << u"a\r\nb"_s;
    QTest::newRow("per line: blank lines and an empty one")
        << u"a\r\n \t\r\n\r\nb b\r\n\u3000"_s << PerLine << u"u\n_\n_\nu\n_\n"_s << u"a\r\nb b"_s;
}

// With blanks left without a colour, they take no step: the units have the
// colours the source without its blanks gives.
void tst_ColourMix::blanks()
{
    QFETCH(QString, source);
    QFETCH(qint16, perLine);
    QFETCH(QString, shown);
    QFETCH(QString, without);

    for (MixSpace space : {MixSpace::Srgb, MixSpace::Oklab}) {
        GradientSettings settings = mixed(space, Red, Blue);
        settings.perLine = perLine;
        settings.blanksUncoloured = true;
        const GradientRuns runs = gradientRuns(source, settings);
        QVERIFY(!runs.overflow);
        QString seen;
        QString text;
        for (const GradientRun &run : runs.runs) {
            seen += run.lineBreak ? u'\n' : run.blank ? u'_' : u'u';
            text += run.text;
            if (run.blank)
                QCOMPARE(hex(run.colour), u"000000"_s);
        }
        QCOMPARE(seen, shown);
        if (perLine == 0)
            QCOMPARE(text, source);

        GradientSettings plain = settings;
        plain.blanksUncoloured = false;
        QCOMPARE(unitColours(runs.runs), unitColours(gradientRuns(without, plain).runs));
    }
}

void tst_ColourMix::blanksNotCounted_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<qint16>("perLine");
    QTest::addColumn<bool>("refusedWithBlanks");

    const QString letters(MaxUnits, u'x');
    QTest::newRow("200 letters among 300 blanks")
        << (letters + QString(300, u' ')) << qint16(0) << false;
    QTest::newRow("201 letters among blanks")
        << (letters + u" \t\u3000x"_s) << qint16(0) << true;
    QTest::newRow("200 lines among 300 blank lines")
        << (u"x\r\n \r\n"_s.repeated(200) + u"\r\n"_s.repeated(100)) << PerLine << false;
    QTest::newRow("201 lines among blank lines")
        << (u"x\r\n\t\r\n"_s.repeated(201)) << PerLine << true;
}

// Blanks are no units, so that the limit of 200 counts what shows.
void tst_ColourMix::blanksNotCounted()
{
    QFETCH(QString, source);
    QFETCH(qint16, perLine);
    QFETCH(bool, refusedWithBlanks);

    GradientSettings settings = mixed(MixSpace::Oklab, Red, Blue);
    settings.perLine = perLine;
    QVERIFY(gradientRuns(source, settings).overflow);
    settings.blanksUncoloured = true;
    QCOMPARE(gradientRuns(source, settings).overflow, refusedWithBlanks);
    if (perLine == 0)
        QCOMPARE(countCharacters(source, MaxUnits + 1, true) > MaxUnits, refusedWithBlanks);
}

void tst_ColourMix::blanksWritten_data()
{
    QTest::addColumn<OutputForm>("form");
    QTest::addColumn<bool>("merge");
    QTest::addColumn<QString>("markup");

    QTest::newRow("font")
        << OutputForm::FontTags << false
        << u"<font color=#123456>a</font> <font color=#123456>b</font>\t\r\n<br> "_s;
    QTest::newRow("font, merged: the blank between inside, the last ones after")
        << OutputForm::FontTags << true << u"<font color=#123456>a b</font>\t\r\n<br> "_s;
    QTest::newRow("HTML5, merged")
        << OutputForm::SpanStyles << true
        << u"<span style=\"color:#123456\">a b</span>\t<br>\r\n<br>\r\n "_s;
    QTest::newRow("BBCode") << OutputForm::BBCode << false
                            << u"[color=#123456]a[/color] [color=#123456]b[/color]\t\r\n\r\n "_s;
    QTest::newRow("MFM, merged") << OutputForm::Mfm << true
                                 << u"$[fg.color=123456 a b]\t\r\n\r\n "_s;
}

// A blank is written as it stands, outside the elements, or inside one
// that merges the units on both sides of it.
void tst_ColourMix::blanksWritten()
{
    QFETCH(OutputForm, form);
    QFETCH(bool, merge);
    QFETCH(QString, markup);

    GradientSettings settings = mixed(MixSpace::Srgb, {0x12, 0x34, 0x56}, {0x12, 0x34, 0x56});
    settings.blanksUncoloured = true;
    const GradientRuns runs = gradientRuns(u"a b\t\n\r "_s, settings);
    QVERIFY(!runs.overflow);
    QCOMPARE(writeMarkup(runs.runs, form, {true, merge}), markup);
}

// OKLab and OKLCH, and sRGB with stops, as colorjs.io mixes them: pairs of
// colours sampled along their mix, and the generator's units walking
// fold-backs, fixed steps and stops.
void tst_ColourMix::againstColorJs()
{
    QList<GradientSettings> gradients;
    QList<QList<double>> places;
    QList<QList<ColourComponents>> ours;
    QStringList names;

    struct Space {
        MixSpace space;
        HueArc hue;
        const char *name;
    };
    const QList<Space> spaces{{MixSpace::Oklab, HueArc::Shorter, "OKLab"},
                              {MixSpace::Oklch, HueArc::Shorter, "OKLCH"},
                              {MixSpace::Oklch, HueArc::Longer, "OKLCH longer"}};
    QList<Space> withSrgb = spaces;
    withSrgb.append({MixSpace::Srgb, HueArc::Shorter, "sRGB"});
    const QList<std::pair<ColourComponents, ColourComponents>> pairs{
        {Black, White},
        {Red, Blue},
        {Red, Lime},
        {{255, 255, 0}, Blue},
        {White, Blue},                   // a grey end: no hue of its own
        {{0x80, 0x80, 0x80}, Red},       // another
        {Black, {0x80, 0x80, 0x80}},     // two greys
        {Lime, {255, 0, 255}},           // opposite hues
        {{0, 255, 255}, Red},
        {{0x12, 0x34, 0x56}, {0xFE, 0xDC, 0xBA}},
        {{0xFF, 0x00, 0x80}, {0x00, 0x80, 0xFF}},
        {{0x33, 0x99, 0x33}, {0x33, 0x99, 0x34}}, // all but the same
        {Blue, Blue},                    // one colour: the longer way is a whole circle
    };
    QList<double> along;
    for (int i = 0; i <= 32; ++i)
        along << i / 32.0;
    for (const Space &space : spaces) {
        for (const auto &[from, to] : pairs) {
            const GradientSettings settings = mixed(space.space, from, to, {}, space.hue);
            const ColourMix mix(from, to, {}, space.space, space.hue);
            QList<ColourComponents> colours;
            for (double t : along)
                colours << mix.colourAt(t);
            gradients << settings;
            places << along;
            ours << colours;
            names << u"%1, %2 to %3"_s.arg(QLatin1StringView(space.name), hex(from), hex(to));
        }
    }

    // The generator's units: their places are those of the walk.
    const GradientPreset &rainbow = gradientPresets().front();
    const QList<ColourStop> withGrey{{{0x80, 0x80, 0x80}, 30}, {Lime, 60}, {White, 90}};
    const QList<ColourStop> hardEdges{{Red, 50}, {Blue, 50}, {{255, 255, 0}, 75}, {Lime, 75}};
    const struct {
        const char *name;
        ColourComponents colour1;
        ColourComponents colour2;
        QList<ColourStop> stops;
        int units;
        qint16 foldBack;
        qint16 stepCount;
    } walks[] = {
        {"two colours, 24 units, fold-back", Red, Blue, {}, 24, 1, 0},
        {"the rainbow, 50 units", rainbow.colour1, rainbow.colour2, rainbow.stops, 50, 0, 0},
        {"the rainbow, 41 units, fold-back", rainbow.colour1, rainbow.colour2, rainbow.stops, 41, 1,
         0},
        {"a grey stop and a white one, 37 units", Blue, Red, withGrey, 37, 0, 0},
        {"hard edges, 29 units", Black, White, hardEdges, 29, 0, 0},
        {"six stops, 12 steps over 60 units", Black, White,
         {{Red, 10}, {{255, 128, 0}, 25}, {{255, 255, 0}, 40}, {Lime, 55}, {Blue, 70},
          {{128, 0, 255}, 85}},
         60, 0, 12},
        {"six stops, 9 steps, fold-back", Blue, {255, 255, 0},
         {{White, 5}, {Black, 20}, {{0xC0, 0x40, 0x20}, 20}, {Lime, 60}, {{0, 128, 128}, 61},
          {Red, 95}},
         30, 1, 9},
    };
    for (const auto &w : walks) {
        for (const Space &space : withSrgb) {
            if (space.space == MixSpace::Srgb && w.stops.isEmpty())
                continue; // the design's arithmetic, held to the design's worked examples
            GradientSettings settings =
                mixed(space.space, w.colour1, w.colour2, w.stops, space.hue);
            settings.foldBack = w.foldBack;
            settings.stepCount = w.stepCount;
            const GradientRuns runs = gradientRuns(QString(w.units, u'x'), settings);
            QVERIFY(!runs.overflow);
            QList<ColourComponents> colours;
            for (const GradientRun &run : runs.runs)
                colours << run.colour;
            const Walked walked = walk(w.units, w.foldBack, w.stepCount);
            QList<double> at;
            for (int position : walked.positions)
                at << double(position) / walked.top;
            gradients << settings;
            places << at;
            ours << colours;
            names << u"%1, %2"_s.arg(QLatin1StringView(space.name), QLatin1StringView(w.name));
        }
    }
    checkAgainstColorJs(gradients, places, ours, names);
}

void tst_ColourMix::checkAgainstColorJs(const QList<GradientSettings> &gradients,
                                        const QList<QList<double>> &places,
                                        const QList<QList<ColourComponents>> &ours,
                                        const QStringList &names)
{
    QJsonArray request;
    for (qsizetype i = 0; i < gradients.size(); ++i)
        request.append(forColorJs(gradients[i], places[i]));
    QString error;
    const auto theirs = colorJsMixes(request, error);
    QVERIFY2(theirs, qPrintable(error));
    QCOMPARE(theirs->size(), gradients.size());

    int halves = 0;
    int colours = 0;
    for (qsizetype g = 0; g < gradients.size(); ++g) {
        QCOMPARE((*theirs)[g].size(), ours[g].size());
        for (qsizetype i = 0; i < ours[g].size(); ++i) {
            const ColourComponents &mine = ours[g][i];
            const std::array<double, 3> &channels = (*theirs)[g][i];
            const int components[3] = {mine.red, mine.green, mine.blue};
            for (int c = 0; c < 3; ++c) {
                QVERIFY2(agrees(components[c], channels[c]),
                         qPrintable(u"%1, at %2: %3, colorjs.io %4"_s.arg(
                             names[g], QString::number(places[g][i]), hex(mine),
                             describe(channels))));
                halves += components[c] != int(std::floor(channels[c] + 0.5));
            }
            ++colours;
        }
    }
    qInfo("%d colours held to colorjs.io, %d channels a step apart at an exact half", colours,
          halves);
}

QTEST_GUILESS_MAIN(tst_ColourMix)
#include "tst_colourmix.moc"
