// What the programs do at rest and in long lines, measured from outside as
// the window rows are (bench/bench_window.cpp): the processor time and the
// wake-ups of a program left alone after each command, with the preview open
// and closed, beside a bare Qt window left alone as long; a keystroke at the
// end of one long line of Japanese prose; and lines of colour emoji, loaded
// and typed in, beside featherpad and mousepad with the same file and font.

#include "comparison.h"
#include "programrun.h"
#include "programs.h"
#include "windowtiming.h"
#include "xdriver.h"

#include "files/textlimits.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = XDriver::Clock;

using namespace Keys;

// A load of lines of colour emoji may lay lines out for seconds between two
// frames: it is over after 5 s without one.
constexpr auto EmojiLoadQuiet = 5000ms;

// How long a program is left alone: 30 s, or QUORVANE_BENCH_IDLE_SECONDS.
std::chrono::milliseconds idleTime()
{
    const int seconds = qEnvironmentVariableIntValue("QUORVANE_BENCH_IDLE_SECONDS");
    return std::chrono::seconds(seconds > 0 ? seconds : 30);
}

// The program left alone: its processor time and its wake-ups meanwhile.
void restAndCount(benchmark::State &state, Run &run)
{
    XDriver &x = driver();
    x.settle(1000ms); // the command's own work, a page being built
    const double cpu = XDriver::cpuSeconds(run.pid());
    const std::map<std::string, double> before = XDriver::wakeUps(run.pid());
    x.settle(idleTime());
    const double seconds = std::chrono::duration<double>(idleTime()).count();
    // The threads there at both ends; one that ended meanwhile did nothing
    // worth counting at rest, one that started is counted from zero.
    double woken = 0;
    for (const auto &[thread, count] : XDriver::wakeUps(run.pid())) {
        const auto earlier = before.find(thread);
        woken += count - (earlier == before.end() ? 0 : earlier->second);
    }
    state.SetIterationTime(0.001);
    state.counters["cpu"] = (XDriver::cpuSeconds(run.pid()) - cpu) / seconds;
    state.counters["wakeups"] = woken / seconds;
}

enum class Command { Execute, SecondExecute, Load, Edit, Background, Zoom };

// The program at rest after a command, the preview open or not.
void atRest(benchmark::State &state, Command command, bool preview)
{
    if (!ready(state, quorvaneProgram()))
        return;
    XDriver &x = driver();
    const QString source = benchFile(QStringLiteral("rest.txt"), [] {
        return QByteArray("gradient text for the page, ").repeated(6);
    });
    for (auto _ : state) {
        Run run(quorvaneProgram());
        if (!run.started()) {
            state.SkipWithError("the program did not start");
            break;
        }
        x.type("gradient text for the page, gradient text for the page, gradient text");
        x.key(Tab);
        x.key(Tab);
        x.key(' '); // 実行
        x.settle(300ms);
        if (preview) {
            const Clock::time_point asked = x.key('v', true, true);
            if (!x.focusNewWindow(run.pid(), asked)) {
                state.SkipWithError("no preview");
                break;
            }
            x.settle(500ms);
        }
        switch (command) {
        case Command::Execute:
            break;
        case Command::SecondExecute:
            run.focusMain();
            x.key(' ');
            break;
        case Command::Load:
            run.focusMain();
            load(run, quorvane(), source);
            break;
        case Command::Edit: // typed into the source box, from 実行 back
            run.focusMain();
            x.key(Tab, false, true);
            x.key(Tab, false, true);
            x.type(" more");
            break;
        case Command::Background: // 黒(&K) in the preview, or nothing without it
            if (preview)
                x.key('k', false, false, true);
            break;
        case Command::Zoom:
            if (preview)
                x.key('=', true);
            break;
        }
        restAndCount(state, run);
    }
}

void bareAtRest(benchmark::State &state)
{
    const XDriver::Program bare = bareWindowProgram(mainWindowSize());
    if (!ready(state, bare))
        return;
    for (auto _ : state) {
        Run run(bare);
        restAndCount(state, run);
    }
}

// Loads the file, or only types at the end of its first line: the median of
// five keystrokes.
void loadOrType(benchmark::State &state, const Opener &opener, const QString &path, bool typing,
                std::chrono::milliseconds quiet = LoadQuiet)
{
    if (!ready(state, opener.program))
        return;
    for (auto _ : state) {
        Run run(*opener.program);
        const std::optional<double> loaded =
            run.started() ? load(run, opener, path, quiet) : std::nullopt;
        if (!loaded) {
            state.SkipWithError("the file was not shown");
            break;
        }
        if (!typing) {
            state.SetIterationTime(*loaded);
            continue;
        }
        const std::optional<double> key = medianKeystroke(run);
        if (!key) {
            state.SkipWithError("a keystroke was not painted");
            break;
        }
        state.SetIterationTime(*key);
    }
}

void compare(const std::string &label, const std::string &subject, const std::string &baseline,
             const std::string &baselineLabel, Comparison::Kind kind, double limit = 1.0,
             const std::string &counter = {})
{
    addComparison({label, subject, baseline, baselineLabel, limit, "", counter, counter, kind});
}

} // namespace

void registerIdleBenchmarks()
{
    // At rest after each command, three runs each, beside a bare window.
    registerTimed("rest/bare window", bareAtRest, 3);
    const std::pair<const char *, Command> commands[] = {
        {"実行", Command::Execute},           {"a second 実行", Command::SecondExecute},
        {"a load", Command::Load},            {"an edit", Command::Edit},
        {"a background change", Command::Background}, {"a zoom", Command::Zoom}};
    for (const auto &[name, command] : commands) {
        for (bool preview : {false, true}) {
            if (!preview && (command == Command::Background || command == Command::Zoom))
                continue; // the preview's own commands
            const std::string row = std::string("rest/Quorvane/after ") + name +
                                    (preview ? ", preview open" : ", preview closed");
            const Command c = command;
            registerTimed(row, [c, preview](benchmark::State &s) { atRest(s, c, preview); }, 3);
            for (const char *counter : {"cpu", "wakeups"})
                compare(std::string("at rest after ") + name +
                            (preview ? ", preview open, " : ", preview closed, ") + counter,
                        row, "rest/bare window", "a bare Qt window at rest",
                        Comparison::WithinSpread, 1.0, counter);
        }
    }

    // A keystroke at the end of one long line of Japanese prose.
    const std::pair<const char *, Opener (*)()> peers[] = {
        {"featherpad", featherpad}, {"mousepad", mousepad}};
    for (const qsizetype length : {qsizetype(5'000), QuickLineLength, qsizetype(50'000)}) {
        const std::string text = "one line of " + std::to_string(length) + " characters";
        const QString path = benchFile(QStringLiteral("line%1.txt").arg(length),
                                  [length] { return linesOf(Prose, length, 1); });
        const std::string ours = "long line/Quorvane/" + text;
        const std::string bare = "long line/bare box/" + text;
        registerTimed(ours, [path](benchmark::State &s) {
            loadOrType(s, quorvane(), path, true);
        });
        registerTimed(bare, [path](benchmark::State &s) {
            loadOrType(s, bareBox(path), path, true);
        });
        compare("a keystroke at the end of " + text, ours, bare, "the same in a bare box",
                Comparison::WithinSpread);
        compare("a keystroke at the end of " + text, ours, "100 ms", "100 ms", Comparison::AtMost);
        for (const auto &[peer, opener] : peers) {
            const std::string row = "long line/" + std::string(peer) + "/" + text;
            const auto open = opener;
            registerTimed(row, [open, path](benchmark::State &s) {
                loadOrType(s, open(), path, true);
            });
            compare("a keystroke at the end of " + text, ours, row, peer, Comparison::Shown);
        }
    }

    // A keystroke at the end of the first line of a file at the size limit in
    // lines of prose as long as the quick length and beyond it: every line
    // the box shows is such a line. The bare box beside the quick length.
    for (const qsizetype length : {QuickLineLength, qsizetype(40'000), qsizetype(50'000)}) {
        const std::string text =
            "a file at the size limit in lines of " + std::to_string(length) + " characters";
        const QString path = benchFile(QStringLiteral("lines%1.txt").arg(length), [length] {
            return linesOf(Prose, length, MaxSourceFileSize);
        });
        const std::string ours = "long lines/Quorvane/" + text;
        registerTimed(ours, [path](benchmark::State &s) {
            loadOrType(s, quorvane(), path, true);
        });
        compare("a keystroke at the end of the first line, " + text, ours, "100 ms", "100 ms",
                Comparison::AtMost);
        if (length != QuickLineLength)
            continue;
        const std::string bare = "long lines/bare box/" + text;
        registerTimed(bare, [path](benchmark::State &s) {
            loadOrType(s, bareBox(path), path, true);
        });
        compare("a keystroke at the end of the first line, " + text, ours, bare,
                "the same in a bare box", Comparison::Shown);
    }

    // Lines of colour emoji: a file at the size limit in lines of 500 and of
    // 2,500 of them, loaded and typed in, beside the same file in lines of
    // kana, and beside the peers showing it in the box's face and size.
    const std::pair<const char *, Opener (*)()> peersInOurFont[] = {
        {"featherpad",
         [] { return Opener{featherpadProgram(sourceBoxFont()), 'o', OpenDialog::Qt}; }},
        {"mousepad",
         [] { return Opener{mousepadProgram(sourceBoxFont()), 'o', OpenDialog::Gtk}; }}};
    for (const qsizetype count : {qsizetype(500), qsizetype(2'500)}) {
        for (const bool emoji : {true, false}) {
            const QString piece = emoji ? QStringLiteral("👨") : QStringLiteral("あ");
            const std::string text = "lines of " + std::to_string(count) +
                                     (emoji ? " colour emoji" : " kana") + ", at the size limit";
            const QString path = benchFile(QStringLiteral("%1%2.txt").arg(emoji).arg(count),
                                      [piece, count] {
                                          return linesOf(piece, count * piece.size(),
                                                         MaxSourceFileSize);
                                      });
            for (const bool typing : {false, true}) {
                const std::string what = typing ? "keystroke in " : "load of ";
                const std::string ours = "emoji/Quorvane/" + what + text;
                registerTimed(ours, [path, typing](benchmark::State &s) {
                    loadOrType(s, quorvane(), path, typing, EmojiLoadQuiet);
                });
                compare(what + text, ours, typing ? "100 ms" : "2 s", typing ? "100 ms" : "2 s",
                        Comparison::AtMost);
                if (!emoji)
                    continue;
                for (const auto &[peer, opener] : peersInOurFont) {
                    const std::string row = "emoji/" + std::string(peer) + "/" + what + text;
                    const auto open = opener;
                    registerTimed(row, [open, path, typing](benchmark::State &s) {
                        loadOrType(s, open(), path, typing, EmojiLoadQuiet);
                    });
                    compare(what + text, ours, row, peer, Comparison::Shown);
                }
            }
        }
    }
}
