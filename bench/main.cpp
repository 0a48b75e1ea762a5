/*
 * Runs the benchmarks, then judges them against each other. main registers the benchmark groups,
 * hands the run to Google Benchmark with a RecordingReporter, and prints a summary at the end. The
 * reporter stores the time and counters of each repetition by benchmark name, and passes on to the
 * console only the runs worth reading. printSummary walks the list from comparisons(), looks up
 * both sides in that store and sets the ratio of their medians against the target. The store is
 * filled while the benchmarks run, so the summary has to come last.
 */
#include "comparison.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// What the runs of one benchmark measured: its time per iteration in seconds,
// or one of its counters, one value per repetition.
struct Samples {
    std::map<std::string, std::vector<double>> values; // "" is the time

    struct Spread {
        double median, min, max;
    };
    std::optional<Spread> spread(const std::string &counter) const
    {
        const auto found = values.find(counter);
        // Past this check there is at least one value, which front(), back() and the median below
        // rely on.
        if (found == values.end() || found->second.empty())
            return std::nullopt;
        std::vector<double> sorted = found->second;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        // An even count takes the mean of the middle two: 1, 2, 3, 10 gives 2.5, while 1, 2, 10
        // gives 2.
        const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        return Spread{median, sorted.front(), sorted.back()};
    }
};

// Prints the summaries of the repetitions as the console reporter does, and
// keeps every repetition's figures for the comparisons.
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    // Colour only on a terminal, so that output sent to a file or a pipe holds no escape codes;
    // the aligned columns stay in both cases.
    RecordingReporter()
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular)
    {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        std::vector<Run> shown;
        for (const Run &run : runs) {
            // A run that ended in an error is shown with its message but not stored, so it cannot
            // distort a median.
            if (run.error_occurred) {
                shown.push_back(run);
                continue;
            }
            // The name as registered, without the suffixes that Google Benchmark adds.
            const std::string &name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration) {
                Samples &samples = m_samples[name];
                // The adjusted time is in the run's own unit, and the multiplier is how many of
                // that unit make a second: 12.5 ms / 1000 is stored as 0.0125.
                samples.values[""].push_back(run.GetAdjustedRealTime() /
                                             benchmark::GetTimeUnitMultiplier(run.time_unit));
                for (const auto &[counter, value] : run.counters)
                    samples.values[counter].push_back(value.value);
                // With repetitions, the aggregates stand for the single runs on the console. A run
                // made once has no aggregate and would otherwise not appear.
                if (run.repetitions <= 1)
                    shown.push_back(run);
            } else {
                shown.push_back(run);
            }
        }
        ConsoleReporter::ReportRuns(shown);
    }

    // Null for a benchmark that stored nothing, for instance one left out by a filter on the
    // command line.
    const Samples *samples(const std::string &name) const
    {
        const auto found = m_samples.find(name);
        return found == m_samples.end() ? nullptr : &found->second;
    }

private:
    std::map<std::string, Samples> m_samples;
};

std::string formatLimit(double limit)
{
    char text[32];
    // %g drops trailing zeros: a limit of 2.0 reads 2, and 1.25 stays 1.25.
    std::snprintf(text, sizeof text, "%g", limit);
    return text;
}

// A time in the unit that suits it, a counter of bytes in MiB, any other
// counter as its number.
std::string formatValue(double value, const std::string &counter)
{
    // snprintf cuts what does not fit, so a long counter name is shortened, not written past the
    // end.
    char text[32];
    // The counter is tested before the size of the value, so the thresholds below apply to times
    // alone: 0.0125 without a counter becomes 12.5 ms, 52428800 of resident becomes 50.0 MiB.
    if (counter == "resident" || counter == "target")
        std::snprintf(text, sizeof text, "%.1f MiB", value / (1024 * 1024));
    else if (!counter.empty())
        std::snprintf(text, sizeof text, "%.3g %s", value, counter.c_str());
    else if (value >= 1)
        std::snprintf(text, sizeof text, "%.2f s", value);
    else if (value >= 1e-3)
        std::snprintf(text, sizeof text, "%.1f ms", value * 1e3);
    else
        std::snprintf(text, sizeof text, "%.1f us", value * 1e6);
    return text;
}

std::string formatSpread(const Samples::Spread &spread, const std::string &counter)
{
    return formatValue(spread.median, counter) + " [" + formatValue(spread.min, counter) + " - " +
           formatValue(spread.max, counter) + "]";
}

std::string formatTarget(const Comparison &c)
{
    if (c.kind == Comparison::Shown)
        return "none, shown beside ours";
    const char *relation = c.kind == Comparison::Below ? "< " : "<= ";
    std::string target = relation + formatLimit(c.limit) + "x";
    if (c.kind == Comparison::WithinSpread)
        target += " or within the spread";
    if (!c.note.empty())
        target += " (" + c.note + ")";
    return target;
}

bool met(const Comparison &c, double ratio, const Samples::Spread &subject,
         const Samples::Spread &baseline)
{
    switch (c.kind) {
    case Comparison::Below:
        return ratio < c.limit;
    case Comparison::WithinSpread:
        // Over the limit still passes when the ranges touch: at a limit of 1.1, a ratio of 1.2 is
        // met if the subject's lowest run is 11 and the baseline's highest is 12.
        return ratio <= c.limit || subject.min <= baseline.max;
    case Comparison::Shown:
        return true;
    case Comparison::AtMost:
        break;
    }
    return ratio <= c.limit;
}

void printSummary(const RecordingReporter &reporter)
{
    std::printf("\nMedians and their ratios, with the spread [lowest - highest] of the runs:\n");
    for (const Comparison &c : comparisons()) {
        // An empty baselineCounter means that both sides are read by the same counter; if that is
        // empty too, the times are compared.
        const std::string &baselineCounter =
            c.baselineCounter.empty() ? c.counter : c.baselineCounter;
        const Samples *subjectSamples = reporter.samples(c.subject);
        const Samples *baselineSamples = reporter.samples(c.baseline);
        const auto subject = subjectSamples ? subjectSamples->spread(c.counter) : std::nullopt;
        const auto baseline =
            baselineSamples ? baselineSamples->spread(baselineCounter) : std::nullopt;
        std::printf("  %s, against %s\n", c.label.c_str(), c.baselineLabel.c_str());
        // A side is missing when its benchmark stored nothing or lacks the counter. A baseline
        // median of zero would leave nothing to divide by.
        if (!subject || !baseline || baseline->median <= 0) {
            std::printf("      not measured in this run\n");
            continue;
        }
        const double ratio = subject->median / baseline->median;
        std::printf("      %.2fx   target %s   %s\n", ratio, formatTarget(c).c_str(),
                    c.kind == Comparison::Shown          ? ""
                    : met(c, ratio, *subject, *baseline) ? "met"
                                                         : "MISSED");
        std::printf("      %s, against %s\n", formatSpread(*subject, c.counter).c_str(),
                    formatSpread(*baseline, baselineCounter).c_str());
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Takes its own flags out of argv, so it comes before QApplication reads what is left.
    benchmark::Initialize(&argc, argv);
    // The window benchmarks run on the X server that scripts/bench.sh starts,
    // where a frame is drawn as it is on a desktop.
    QApplication app(argc, argv);

    registerGeneratorBenchmarks();
    registerLoaderBenchmarks();
    registerStartupBenchmarks();
    registerWindowBenchmarks();
    registerPreviewBenchmarks();
    registerIdleBenchmarks();

    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printSummary(reporter);
    // A missed target shows only in the printed summary; the exit status does not depend on it.
    return 0;
}
