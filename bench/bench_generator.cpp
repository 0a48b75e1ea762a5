#include "comparison.h"

#include "files/textlimits.h"
#include "gradient/fontmarkup.h"
#include "gradient/gradient.h"
#include "gradient/outputform.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <map>
#include <string>

namespace {

// `count` units, taken in turn from `units`.
QString repeated(const QStringList &units, int count)
{
    QString source;
    for (int i = 0; i < count; ++i)
        source += units[i % units.size()];
    return source;
}

QStringList letters()
{
    const QString mix = QStringLiteral("グラデーションgradient文字列の色変換テスト0123456789");
    QStringList units;
    for (QChar c : mix)
        units << QString(c);
    return units;
}

const QStringList Emoji{QStringLiteral(u"\U0001F600"), QStringLiteral(u"\U0001F389"),
                        QStringLiteral(u"\U0001F338"), QStringLiteral(u"\U0001F363"),
                        QStringLiteral(u"\U0001F680")};
// Man, woman, girl and boy joined by ZWJ: eleven code units, one unit.
const QStringList Families{
    QStringLiteral(u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466")};
const QStringList Flags{QStringLiteral(u"\U0001F1EF\U0001F1F5"),  // JP
                        QStringLiteral(u"\U0001F1FA\U0001F1F8"),  // US
                        QStringLiteral(u"\U0001F1EB\U0001F1F7"),  // FR
                        QStringLiteral(u"\U0001F1E7\U0001F1F7")}; // BR

// The largest conversions that are accepted: per line, 200 lines of ASCII
// as long as their markup may be (31 characters, each counting half as the
// others do); per character, 200 letters among as many line breaks as the
// result may have lines.
QString longestLines()
{
    return (QString(2 * QuickLineLength - 31, u'x') + QStringLiteral("\r\n")).repeated(200);
}

QString mostLineBreaks()
{
    return QString(100, u'a') + QStringLiteral("\r\n").repeated(MaxTextLines - 1) +
           QString(100, u'b');
}

// A source that is refused: about `characters` characters in lines of 80, so
// that it holds more than 200 units both per character and per line.
const QString &refusedSource(qsizetype characters)
{
    static std::map<qsizetype, QString> sources;
    QString &source = sources[characters];
    if (source.isEmpty()) {
        const QString line = QString(79, QLatin1Char('x')) + QLatin1Char('\n');
        source.reserve(characters);
        while (source.size() + line.size() <= characters)
            source += line;
    }
    return source;
}

GradientMarkup generate(const QString &source, qint16 perLine)
{
    return GenerateGradientMarkup(source, 0, 0, 0, 255, 255, 255, 0, 0, perLine);
}

void generator(benchmark::State &state, const QString &source, qint16 perLine)
{
    const GradientMarkup check = generate(source, perLine);
    if (check.overflow) {
        state.SkipWithError("the source was refused");
        return;
    }
    for (auto _ : state) {
        GradientMarkup result = generate(source, perLine);
        benchmark::DoNotOptimize(result.text.data());
    }
    state.SetBytesProcessed(state.iterations() * check.text.size() * qsizetype(sizeof(QChar)));
}

// The heaviest mix there is: OKLCH through six stops whose mixes leave sRGB
// on the way, so that most units go through the gamut mapping's search.
GradientSettings oklchSixStops(qint16 perLine)
{
    GradientSettings settings{{0, 0, 0}, {255, 255, 255}, 0, 0, perLine};
    settings.space = MixSpace::Oklch;
    settings.hue = HueArc::Longer;
    settings.stops = {{{255, 0, 0}, 10}, {{0, 255, 255}, 25}, {{255, 255, 0}, 40},
                      {{0, 0, 255}, 55}, {{0, 255, 0}, 70},   {{255, 0, 255}, 85}};
    return settings;
}

// The conversion as 実行 makes it with the settings, in the design's form.
void mixedGenerator(benchmark::State &state, const QString &source,
                    const GradientSettings &settings)
{
    const GradientMarkup check = generateMarkup(source, settings, OutputForm::FontTags, {});
    if (check.overflow) {
        state.SkipWithError("the source was refused");
        return;
    }
    for (auto _ : state) {
        GradientMarkup result = generateMarkup(source, settings, OutputForm::FontTags, {});
        benchmark::DoNotOptimize(result.text.data());
    }
    state.SetBytesProcessed(state.iterations() * check.text.size() * qsizetype(sizeof(QChar)));
}

void refusal(benchmark::State &state, qsizetype characters, qint16 perLine)
{
    const QString &source = refusedSource(characters);
    if (!generate(source, perLine).overflow) {
        state.SkipWithError("the source was not refused");
        return;
    }
    for (auto _ : state) {
        GradientMarkup result = generate(source, perLine);
        benchmark::DoNotOptimize(result.overflow);
    }
}

// Not a measurement: every iteration counts as exactly ten milliseconds, so
// that a target in time prints as a ratio like every other.
void tenMilliseconds(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(0.010);
}

} // namespace

void registerGeneratorBenchmarks()
{
    constexpr qsizetype MB = 1'000'000;
    // What a user could feel: a conversion well under it is as good as none.
    const std::string Felt = "generator/10 ms";
    benchmark::RegisterBenchmark(Felt.c_str(), tenMilliseconds)->UseManualTime();

    struct Source {
        const char *name;
        QString text;
        qint16 perLine;
    };
    static const Source sources[] = {
        {"per character, 200 letters", repeated(letters(), 200), 0},
        {"per character, 199 emoji", repeated(Emoji, 199), 0},
        {"per character, 199 family emoji", repeated(Families, 199), 0},
        {"per character, 199 flags", repeated(Flags, 199), 0},
        {"per character, the most line breaks", mostLineBreaks(), 0},
        {"per line, 200 longest lines", longestLines(), -1},
    };
    for (const Source &source : sources) {
        const std::string name = "generator/" + std::string(source.name);
        const Source *s = &source;
        benchmark::RegisterBenchmark(name.c_str(), [s](benchmark::State &state) {
            generator(state, s->text, s->perLine);
        })->UseRealTime();
        addComparison({"GenerateGradientMarkup " + std::string(source.name), name, Felt, "10 ms", 1,
                       "under 10 ms"});
    }

    // The same sources in OKLCH through six stops, held to the sRGB mix of the
    // design above: the colours are computed once a unit, at most 200 times,
    // so beside the largest results they should not show at all.
    // Of 200 letters the colours are most of the work: that ratio is shown.
    // The two largest results, the longest lines and the most line breaks,
    // are held to within 5 % of the sRGB mix, or its spread; every conversion
    // to 10 ms.
    const struct {
        const Source *source;
        bool largest;
    } mixed[] = {{&sources[0], false}, {&sources[4], true}, {&sources[5], true}};
    for (const auto &[source, largest] : mixed) {
        const std::string name = "generator/OKLCH, six stops/" + std::string(source->name);
        const std::string label = "generator in OKLCH, six stops, " + std::string(source->name);
        benchmark::RegisterBenchmark(name.c_str(), [source](benchmark::State &state) {
            mixedGenerator(state, source->text, oklchSixStops(source->perLine));
        })->UseRealTime();
        addComparison({label, name, "generator/" + std::string(source->name), "the sRGB mix",
                       largest ? 1.05 : 0, "", "", "",
                       largest ? Comparison::WithinSpread : Comparison::Shown});
        addComparison({label, name, Felt, "10 ms", 1, "under 10 ms"});
    }

    // A refusal is told at once, however large the source.
    for (const auto &[mode, perLine] : {std::pair{"per character", 0}, std::pair{"per line", -1}}) {
        const std::string name = "generator/refusal " + std::string(mode) + "/100 MB";
        benchmark::RegisterBenchmark(name.c_str(), [perLine](benchmark::State &state) {
            refusal(state, 100 * MB, qint16(perLine));
        })->UseRealTime();
        addComparison({"GenerateGradientMarkup refusing 100 MB, " + std::string(mode), name, Felt,
                       "10 ms", 1, "under 10 ms"});
    }
}
