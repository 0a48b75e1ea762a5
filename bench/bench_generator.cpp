#include "comparison.h"

#include "gradient/gradient.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace {

// The largest source the generator accepts: 200 units, Japanese and Latin
// letters with a line break every 40 of them.
QString characterSource()
{
    const QString letters = QStringLiteral("グラデーションgradient文字列の色変換テスト0123456789");
    QString source;
    for (int i = 0; i < 200; ++i) {
        source += letters[i % letters.size()];
        if (i % 40 == 39)
            source += QStringLiteral("\r\n");
    }
    return source;
}

// 200 lines of about twenty characters, each ended by CR LF.
QString lineSource()
{
    QString source;
    for (int i = 0; i < 200; ++i)
        source += QStringLiteral("行%1: the quick brown fox\r\n").arg(i, 3, 10, QLatin1Char('0'));
    return source;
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

} // namespace

void registerGeneratorBenchmarks()
{
    static const QString characters = characterSource();
    static const QString lines = lineSource();
    constexpr qsizetype MB = 1'000'000;

    struct Mode {
        const char *name;
        const QString &source;
        qint16 perLine;
    };
    for (const Mode &mode : {Mode{"per character", characters, 0}, Mode{"per line", lines, -1}}) {
        const std::string name = mode.name;
        const qint16 perLine = mode.perLine;
        const QString &source = mode.source;

        benchmark::RegisterBenchmark(
            ("generator/" + name + "/200 units").c_str(),
            [&source, perLine](benchmark::State &state) { generator(state, source, perLine); })
            ->UseRealTime();
        benchmark::RegisterBenchmark(
            ("copy of the output/" + name).c_str(),
            [&source, perLine](benchmark::State &state) { copyOutput(state, source, perLine); })
            ->UseRealTime();
        addComparison({"generator " + name, "generator/" + name + "/200 units",
                       "copy of the output/" + name, "copy", 10});

        for (qsizetype size : {1 * MB, 100 * MB}) {
            const std::string sizeName = std::to_string(size / MB) + " MB";
            benchmark::RegisterBenchmark(
                ("refusal/" + name + "/" + sizeName).c_str(),
                [size, perLine](benchmark::State &state) { refusal(state, size, perLine); })
                ->UseRealTime();
        }
        addComparison({"refusal " + name + ", 100 MB", "refusal/" + name + "/100 MB",
                       "refusal/" + name + "/1 MB", "the 1 MB one", 2, "flat in the size"});
    }
}
