#include "comparison.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include <unistd.h>

namespace {

// Prints every run as the console reporter does and keeps its time per
// iteration, in seconds, for the summary. With repetitions the median stands
// for the benchmark.
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    RecordingReporter()
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular)
    {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median)
                continue;
            // The name as registered, without the time suffixes that Google Benchmark adds.
            const std::string &name = run.run_name.function_name;
            if (median || !m_medians.contains(name)) {
                m_seconds[name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
            if (median)
                m_medians.insert(name);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    const double *seconds(const std::string &name) const
    {
        const auto found = m_seconds.find(name);
        return found == m_seconds.end() ? nullptr : &found->second;
    }

private:
    std::map<std::string, double> m_seconds;
    std::set<std::string> m_medians;
};

std::string formatLimit(double limit)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", limit);
    return text;
}

void printSummary(const RecordingReporter &reporter)
{
    std::printf("\nRatios to the baselines of this run:\n");
    for (const Comparison &c : comparisons()) {
        const double *subject = reporter.seconds(c.subject);
        const double *baseline = reporter.seconds(c.baseline);
        const std::string label = c.label + ":";
        if (!subject || !baseline || *baseline <= 0) {
            std::printf("  %-34s not measured in this run\n", label.c_str());
            continue;
        }
        const double ratio = *subject / *baseline;
        const std::string target =
            "target <= " + formatLimit(c.limit) + "x" + (c.note.empty() ? "" : ", " + c.note);
        std::printf("  %-34s %8.2fx %-13s (%s)  %s\n", label.c_str(), ratio,
                    c.baselineLabel.c_str(), target.c_str(), ratio <= c.limit ? "met" : "MISSED");
    }
}

QtMessageHandler defaultMessageHandler = nullptr;

// The offscreen platform warns on every window shown that it cannot pass size
// hints on; hundreds of windows would bury the results.
void quietOffscreenWarnings(QtMsgType type, const QMessageLogContext &context,
                            const QString &message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    defaultMessageHandler(type, context, message);
}

} // namespace

int main(int argc, char *argv[])
{
    // The window benchmarks need no display unless one is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    benchmark::Initialize(&argc, argv);
    defaultMessageHandler = qInstallMessageHandler(quietOffscreenWarnings);
    QApplication app(argc, argv);

    registerGeneratorBenchmarks();
    registerStartupBenchmarks();
    registerFileBenchmarks();

    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printSummary(reporter);
    return 0;
}
