// The loader, a function of a file alone: a 30 MB file read, decoded, its
// lines ended and checked against the limits, held to reading and decoding
// it alone, in UTF-8 and in code page 932.

#include "comparison.h"
#include "windowtiming.h"

#include "files/codepage.h"
#include "files/sourcefile.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct Encoded {
    const char *name;
    const char *codePage; // as ICU names it
};

const QString &sourceFile(const Encoded &encoding)
{
    static QTemporaryDir dir;
    static std::map<std::string, QString> files;
    QString &path = files[encoding.name];
    if (path.isEmpty()) {
        path = dir.filePath(QString::fromLatin1(encoding.name));
        QStringEncoder encoder(encoding.codePage);
        const QByteArray line = encoder.encode(repeatedTo(Letters, 78) + QStringLiteral("\r\n"));
        const QByteArray bytes = line.repeated(30'000'000 / line.size());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

void loader(benchmark::State &state, const Encoded &encoding)
{
    const QString &path = sourceFile(encoding);
    for (auto _ : state) {
        FileResult result = loadSourceFile(path, "UTF-8");
        if (!result.ok) {
            state.SkipWithError("the file was not loaded");
            break;
        }
        benchmark::DoNotOptimize(result.text.data());
    }
}

// The floor: the file read whole, and its bytes decoded in the encoding
// that it is known to be in, by Qt for UTF-8 and by ICU for code page 932.
void readAndDecode(benchmark::State &state, const Encoded &encoding)
{
    const QString &path = sourceFile(encoding);
    const bool utf8 = codePageIsUtf8(encoding.codePage);
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("the file cannot be read");
            break;
        }
        const QByteArray bytes = file.readAll();
        QString text =
            utf8 ? QString::fromUtf8(bytes) : decodeCodePage(bytes, encoding.codePage)->text;
        benchmark::DoNotOptimize(text.data());
    }
}

} // namespace

void registerLoaderBenchmarks()
{
    static const Encoded encodings[] = {{"UTF-8", "UTF-8"}, {"Shift_JIS", JapaneseCodePage}};
    for (const Encoded &encoding : encodings) {
        const std::string name = "loader/" + std::string(encoding.name) + "/30 MB";
        const std::string floor = "read and decode/" + std::string(encoding.name) + "/30 MB";
        const Encoded *e = &encoding;
        benchmark::RegisterBenchmark(name.c_str(), [e](benchmark::State &s) { loader(s, *e); })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(floor.c_str(),
                                     [e](benchmark::State &s) { readAndDecode(s, *e); })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        addComparison({"the loader, a 30 MB file in " + std::string(encoding.name), name, floor,
                       "reading and decoding it alone", 1.5});
    }
}
