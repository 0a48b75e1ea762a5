#include "comparison.h"

#include "gradient/gradient.h"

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

// 199 lines of 25,000 letters each, each ended by CR LF.
QString longLines()
{
    const QString line = repeated(letters(), 25'000) + QStringLiteral("\r\n");
    return line.repeated(199);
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

// The baseline: a fresh string holding the same bytes as the generator's output.
void copyOutput(benchmark::State &state, const QString &source, qint16 perLine)
{
    const QString output = generate(source, perLine).text;
    for (auto _ : state) {
        QString copy(output.constData(), output.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * output.size() * qsizetype(sizeof(QChar)));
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

// Not a measurement: every iteration counts as exactly one millisecond, so that
// a target in time prints as a ratio like every other.
void oneMillisecond(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(0.001);
}

} // namespace

void registerGeneratorBenchmarks()
{
    constexpr qsizetype MB = 1'000'000;
    const std::string OneMs = "generator/1 ms";
    benchmark::RegisterBenchmark(OneMs.c_str(), oneMillisecond)->UseManualTime();

    // Per character: no user waits a millisecond.
    struct Source {
        const char *name;
        QString text;
    };
    static const Source characterSources[] = {
        {"200 letters", repeated(letters(), 200)},
        {"199 emoji", repeated(Emoji, 199)},
        {"199 family emoji", repeated(Families, 199)},
        {"199 flags", repeated(Flags, 199)},
    };
    for (const Source &source : characterSources) {
        const std::string name = "generator/per character/" + std::string(source.name);
        const QString &text = source.text;
        benchmark::RegisterBenchmark(name.c_str(), [&text](benchmark::State &state) {
            generator(state, text, 0);
        })->UseRealTime();
        addComparison(
            {"generator, " + std::string(source.name), name, OneMs, "1 ms", 1, "under 1 ms"});
    }

    // Per line the output is as long as the source: held to a copy of it.
    static const QString lines = longLines();
    const std::string linesName = "generator/per line/199 lines of 25,000 characters";
    const std::string copyName = "generator/per line/copy of the output";
    benchmark::RegisterBenchmark(linesName.c_str(), [](benchmark::State &state) {
        generator(state, lines, -1);
    })->UseRealTime();
    benchmark::RegisterBenchmark(copyName.c_str(), [](benchmark::State &state) {
        copyOutput(state, lines, -1);
    })->UseRealTime();
    addComparison({"generator per line", linesName, copyName, "copy", 3});

    // A refusal is flat in the size of the source.
    for (const auto &[mode, perLine] : {std::pair{"per character", 0}, std::pair{"per line", -1}}) {
        const std::string refusalName = "generator/refusal " + std::string(mode) + "/";
        for (qsizetype size : {1 * MB, 100 * MB}) {
            benchmark::RegisterBenchmark(
                (refusalName + std::to_string(size / MB) + " MB").c_str(),
                [size, perLine](benchmark::State &state) { refusal(state, size, qint16(perLine)); })
                ->UseRealTime();
        }
        addComparison({"refusal " + std::string(mode) + ", 100 MB", refusalName + "100 MB",
                       refusalName + "1 MB", "the 1 MB one", 2, "flat in the size"});
    }
}
