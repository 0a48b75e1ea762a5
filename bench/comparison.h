#pragma once

#include <string>
#include <vector>

// One line of the summary that quorvane_bench prints after its runs: the median
// of one benchmark as a multiple of another's from the same run, beside the
// target it is held to. Both are named as Google Benchmark reports them.
struct Comparison {
    std::string label;         // "generator per character"
    std::string subject;       // the benchmark measured
    std::string baseline;      // the benchmark it is measured against
    std::string baselineLabel; // how the ratio reads: "3.1x copy"
    double limit;              // the target: the ratio is at most this
    std::string note = {};     // what the target stands for, when the number does not say it
    std::string counter = {};  // a counter of both compared instead of their time
};

void addComparison(Comparison comparison);
const std::vector<Comparison> &comparisons();

// Each group of benchmarks registers its benchmarks and comparisons here.
void registerGeneratorBenchmarks();
void registerStartupBenchmarks();
void registerWindowBenchmarks();
