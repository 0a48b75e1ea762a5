/*
 * Times loadSourceFile and saveHtmlFile on large text against QFile moving the same bytes.
 * registerFileBenchmarks only registers the benchmarks and their comparisons; the shared files are
 * written when the first benchmark to run asks fixture() for them, and the others reuse them
 * unchanged. A failure while making them ends the program through fatal, while one inside a
 * measured loop only marks that benchmark as failed.
 */
#include "comparison.h"

#include "files/htmlfile.h"
#include "files/sourcefile.h"
#include "gradient/gradient.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr qsizetype SourceBytes = 50'000'000;

[[noreturn]] void fatal(const char *what, const QString &detail = {})
{
    std::fprintf(stderr, "bench_files: %s %s\n", what, qPrintable(detail));
    std::exit(1);
}

// Lines of Japanese and Latin letters as home pages had them, CR LF ended,
// in UTF-8, code page 932 or EUC-JP.
QByteArray sourceBytes(const char *codePage)
{
    const QString line = QStringLiteral("ホームページの文字に色のグラデーションを付ける "
                                        "gradient text, 行番号 0123456789\r\n");
    QStringEncoder encoder(codePage, QStringConverter::Flag::Stateless);
    // encode returns a proxy that converts when it becomes a QByteArray, so naming the type here
    // encodes the line once, not at every append.
    const QByteArray encodedLine = encoder.encode(line);
    QByteArray bytes;
    // Whole lines are added, so no character is cut in two; the last may pass SourceBytes by less
    // than its own length.
    bytes.reserve(SourceBytes + encodedLine.size());
    while (bytes.size() < SourceBytes)
        bytes += encodedLine;
    return bytes;
}

// A large result: the 50 MB UTF-8 source joined into 200 lines, the most that
// is converted, each in a colour of its own.
QString largeResult()
{
    const QString source = QString::fromUtf8(sourceBytes("UTF-8"));
    // Rounded up, so that there are never more than 200 pieces: 1,001 units give 1,200 / 200 = 6
    // each and 167 pieces, where plain division would give 5 and a 201st piece.
    const qsizetype lineLength = (source.size() + 199) / 200;
    QString lines;
    lines.reserve(source.size() + 400);
    for (qsizetype start = 0; start < source.size(); start += lineLength) {
        // The cuts ignore the source's own lines and may part a CR from its LF, so each character
        // is removed singly; one left inside would add lines beyond the 200.
        lines += QStringView(source)
                     .sliced(start, std::min(lineLength, source.size() - start))
                     .toString()
                     .remove(u'\r')
                     .remove(u'\n');
        lines += u"\r\n";
    }
    GradientMarkup markup = GenerateGradientMarkup(lines, 0, 0, 255, 255, 0, 0, 0, 0, -1);
    if (markup.overflow)
        fatal("the result's source was refused");
    return markup.text;
}

// The files every benchmark of the group uses, made on first use and removed
// when the program ends.
struct Fixture {
    // Its destructor deletes the folder, so the paths below are good only while the Fixture lives.
    QTemporaryDir dir;
    QString utf8Source;
    QString japaneseSource;
    QString eucJpSource;
    QString result;
    QByteArray resultBytes;

    Fixture()
    {
        if (!dir.isValid())
            fatal("cannot make a temporary folder");
        utf8Source = write(QStringLiteral("utf8.txt"), sourceBytes("UTF-8"));
        japaneseSource = write(QStringLiteral("cp932.txt"), sourceBytes(JapaneseCodePage));
        // Read as code page 932 and as EUC-JP in full before EUC-JP wins.
        eucJpSource = write(QStringLiteral("eucjp.txt"), sourceBytes("EUC-JP"));
        result = largeResult();
        // plainWrite writes these bytes and save compares its file's size with theirs, so the code
        // page here must be the one saveHtmlFile encodes in.
        resultBytes = encodeHtmlFile(result, systemCodePage()).value();
    }

    QString write(const QString &name, const QByteArray &bytes) const
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        // A short write counts as a failure too.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            fatal("cannot write", path);
        return path;
    }
};

// Callers fetch this before their timed loop, which keeps the building of the files out of the
// measurement.
const Fixture &fixture()
{
    static const Fixture files;
    return files;
}

// A pointer to member lets a benchmark be registered for a path that has no value until the
// fixture exists.
void load(benchmark::State &state, const QString Fixture::*source)
{
    const QString &path = fixture().*source;
    for (auto _ : state) {
        const FileResult result = loadSourceFile(path);
        if (!result.ok) {
            state.SkipWithError(qPrintable(result.error));
            break;
        }
        benchmark::DoNotOptimize(result.text.constData());
    }
    // The rate counts bytes on disk, not the decoded UTF-16 text.
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}

// The baseline: the same bytes read whole with QFile.
void plainRead(benchmark::State &state, const QString Fixture::*source)
{
    const QString &path = fixture().*source;
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open the source");
            break;
        }
        const QByteArray bytes = file.readAll();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}

void save(benchmark::State &state)
{
    const Fixture &files = fixture();
    const QString path = files.dir.filePath(QStringLiteral("saved.htm"));
    for (auto _ : state) {
        const FileResult result = saveHtmlFile(path, files.result);
        if (!result.ok) {
            state.SkipWithError(qPrintable(result.error));
            break;
        }
    }
    // A save of another size would not be comparable with plainWrite.
    if (QFile(path).size() != files.resultBytes.size())
        state.SkipWithError("the saved file is not the size of the result's bytes");
    state.SetBytesProcessed(state.iterations() * files.resultBytes.size());
}

// The baseline: the bytes that the save writes, written with QFile.
void plainWrite(benchmark::State &state)
{
    const Fixture &files = fixture();
    const QString path = files.dir.filePath(QStringLiteral("written.htm"));
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(files.resultBytes) != files.resultBytes.size()) {
            state.SkipWithError("cannot write the result's bytes");
            break;
        }
        // Closing here counts the flush of what QFile still buffers.
        file.close();
    }
    state.SetBytesProcessed(state.iterations() * files.resultBytes.size());
}

} // namespace

void registerFileBenchmarks()
{
    struct Source {
        const char *name;
        const QString Fixture::*path;
    };
    for (const Source &source :
         {Source{"UTF-8", &Fixture::utf8Source}, Source{"code page 932", &Fixture::japaneseSource},
          Source{"EUC-JP", &Fixture::eucJpSource}}) {
        const std::string name = std::string(source.name) + " 50 MB";
        // Copied because the braced list is gone by the time the registered lambda runs.
        const QString Fixture::*path = source.path;
        benchmark::RegisterBenchmark(("load/" + name).c_str(),
                                     [path](benchmark::State &state) { load(state, path); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("QFile read/" + name).c_str(),
                                     [path](benchmark::State &state) { plainRead(state, path); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        addComparison({"load " + name, "load/" + name, "QFile read/" + name, "QFile read", 3});
    }

    benchmark::RegisterBenchmark("save/50 MB result", save)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("QFile write/50 MB result", plainWrite)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // These names are literals and must change together with those registered above.
    addComparison(
        {"save 50 MB result", "save/50 MB result", "QFile write/50 MB result", "QFile write", 3});
}
