// Start-up and idle memory: each program started as a process of its own,
// timed until its first frame reaches the X server, then left idle for a
// second before its resident memory is read. Ours is held to the plain
// look-alike (the same controls, captions, menus, boxes' face and icon with
// nothing behind them), which costs what the design's looks cost, and to the
// peers.

#include "comparison.h"
#include "programrun.h"
#include "programs.h"
#include "xdriver.h"

#include <benchmark/benchmark.h>

#include <set>
#include <thread>

namespace {

void startUp(benchmark::State &state, const std::optional<XDriver::Program> &program)
{
    if (!ready(state, program))
        return;
    XDriver &x = driver();
    // The first start fills the caches that every later one finds.
    static std::set<const XDriver::Program *> warmed;
    if (warmed.insert(&*program).second) {
        if (const std::optional<pid_t> pid = x.start(*program))
            x.stop(*pid);
    }
    for (auto _ : state) {
        XDriver::Clock::time_point started, frame;
        const std::optional<pid_t> pid = x.start(*program, &started, &frame);
        if (!pid) {
            state.SkipWithError("the program showed no frame");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(frame - started).count());
        std::this_thread::sleep_for(std::chrono::seconds(1));
        state.counters["resident"] = XDriver::residentBytes(*pid);
        x.stop(*pid);
    }
}

} // namespace

void registerStartupBenchmarks()
{
    static const std::optional<XDriver::Program> programs[] = {
        quorvaneProgram(), lookalikeProgram(), featherpadProgram(), mousepadProgram()};
    const char *names[] = {"Quorvane", "look-alike", "featherpad", "mousepad"};
    for (int i = 0; i < 4; ++i) {
        const std::optional<XDriver::Program> *program = &programs[i];
        benchmark::RegisterBenchmark(
            ("start-up/" + std::string(names[i])).c_str(),
            [program](benchmark::State &state) { startUp(state, *program); })
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(15)
            ->Unit(benchmark::kMillisecond);
    }
    for (const char *counter : {"", "resident"}) {
        const std::string what =
            *counter ? "resident memory, idle after start-up" : "start-up, exec to the first frame";
        addComparison({what, "start-up/Quorvane", "start-up/look-alike", "the plain look-alike",
                       1.0, "", counter, counter, Comparison::WithinSpread});
        for (const char *peer : {"featherpad", "mousepad"})
            addComparison({what, "start-up/Quorvane", "start-up/" + std::string(peer), peer, 1.0,
                           "ahead", counter, counter, Comparison::Below});
    }
}
