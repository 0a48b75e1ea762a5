#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

// One line of the summary that quorvane_bench prints after its runs: the median
// of one benchmark as a multiple of another's from the same run, beside the
// target it is held to. Both are named as Google Benchmark reports them.
struct Comparison {
    // How the ratio meets its target.
    enum Kind {
        AtMost,       // the ratio is at most the limit
        Below,        // the ratio is below the limit: ahead of the baseline
        WithinSpread, // at most the limit, or the runs of both overlap
        Shown,        // no target: a figure shown beside ours, such as a peer's
    };

    std::string label;                // "generator per character"
    std::string subject;              // the benchmark measured
    std::string baseline;             // the benchmark it is measured against
    std::string baselineLabel;        // how the ratio reads: "3.1x copy"
    double limit;                     // the target
    std::string note = {};            // what the target stands for, when the number does not say it
    std::string counter = {};         // a counter of the subject compared instead of its time
    std::string baselineCounter = {}; // the baseline's counter, when another than the subject's
    Kind kind = AtMost;
};

void addComparison(Comparison comparison);
const std::vector<Comparison> &comparisons();

// Registers a benchmark that times each of its iterations itself (one each,
// repeated as often as asked), in milliseconds.
void registerTimed(const std::string &name, const std::function<void(benchmark::State &)> &run,
                   int repetitions = 0);

// Not a measurement: every iteration counts as the given time, so that a
// target in time prints as a ratio like every other.
void fixedTime(benchmark::State &state, double seconds);

// Each group of benchmarks registers its benchmarks and comparisons here.
void registerGeneratorBenchmarks();
void registerLoaderBenchmarks();
void registerStartupBenchmarks();
void registerWindowBenchmarks();
void registerPreviewBenchmarks();
void registerIdleBenchmarks();
