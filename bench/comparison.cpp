/*
 * Keeps one program-wide list of comparisons in the order added, and registers benchmarks that
 * report their own time.
 */
#include "comparison.h"

namespace {

std::vector<Comparison> &registry()
{
    // Built on the first call, so it exists before any use.
    static std::vector<Comparison> all;
    return all;
}

} // namespace

void addComparison(Comparison comparison)
{
    registry().push_back(std::move(comparison));
}

const std::vector<Comparison> &comparisons()
{
    return registry();
}

void registerTimed(const std::string &name, const std::function<void(benchmark::State &)> &run,
                   int repetitions)
{
    // Without the fixed count the library would choose how many iterations to run.
    auto *benchmark = benchmark::RegisterBenchmark(name.c_str(), run)
                          ->UseManualTime()
                          ->Iterations(1)
                          ->Unit(benchmark::kMillisecond);
    // Zero leaves the library's default repetitions.
    if (repetitions)
        benchmark->Repetitions(repetitions);
}

void fixedTime(benchmark::State &state, double seconds)
{
    for (auto _ : state)
        state.SetIterationTime(seconds);
}
