// What a user waits for in the window, measured from outside: every program
// runs as a process of its own, is driven through the X server as a user
// drives it, and is timed from the key that starts a command until the last
// frame that the command drew reached the server. Ours is held to a bare Qt
// box doing the least the same command needs, in a process of its own too,
// and to the peers a user might pick instead.

#include "comparison.h"
#include "programrun.h"
#include "programs.h"
#include "windowtiming.h"
#include "xdriver.h"

#include "files/textlimits.h"
#include "gradient/fontmarkup.h"
#include "gradient/gradient.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = XDriver::Clock;

using namespace Keys;

constexpr qsizetype MB = 1'000'000;
// A conversion draws nothing between the pressed button and its result.
constexpr auto ConversionQuiet = 3000ms;

// Home-page text in lines of 80, about bytes in all.
QString homePageFile(const char *name, qsizetype bytes)
{
    return benchFile(QString::fromLatin1(name), [bytes] { return linesOf(Letters, 78, bytes); });
}

// The worst file within the limits: Japanese prose in lines as long as a line
// may be and stay quick to type in, as many as the size limit allows.
QString worstFile()
{
    return benchFile(QStringLiteral("worst.txt"),
                [] { return linesOf(Prose, QuickLineLength, MaxSourceFileSize); });
}

// From the command to the text on screen.
void loading(benchmark::State &state, const Opener &opener, const QString &path)
{
    ready(state, opener.program);
    for (auto _ : state) {
        Run run(*opener.program);
        const std::optional<double> seconds =
            run.started() ? load(run, opener, path) : std::nullopt;
        if (!seconds) {
            state.SkipWithError("the file was not shown");
            break;
        }
        state.SetIterationTime(*seconds);
    }
}

// Five characters typed at the end of the first line of the file, each
// until it is painted: the median.
void typing(benchmark::State &state, const Opener &opener, const QString &path)
{
    ready(state, opener.program);
    for (auto _ : state) {
        Run run(*opener.program);
        if (!run.started() || !load(run, opener, path)) {
            state.SkipWithError("the file was not shown");
            break;
        }
        const std::optional<double> key = medianKeystroke(run);
        if (!key) {
            state.SkipWithError("a keystroke was not painted");
            break;
        }
        state.SetIterationTime(*key);
    }
}

// Ten loads of a 30 MB file, then the program's resident memory, beside what
// it may take: its memory idle once its open dialog has been used (the
// dialog leaves Qt's caches of file types and icons behind), a box's memory
// for the text as a bare box takes it, and the text once more, which Ctrl+Z
// may bring back.
void memoryAfterTenLoads(benchmark::State &state, const Opener &opener, bool reload)
{
    ready(state, opener.program);
    const QString path = homePageFile("home30.txt", 30 * MB);
    XDriver &x = driver();
    for (auto _ : state) {
        double target = 0;
        {
            Run bare(bareBoxProgram("load", sourceBoxSize(), path));
            const double idle = XDriver::residentBytes(bare.pid());
            if (!bare.started() || !load(bare, bareBox(path), path)) {
                state.SkipWithError("the bare box did not load");
                break;
            }
            target = XDriver::residentBytes(bare.pid()) - idle;
        }
        Run run(*opener.program);
        if (opener.shortcut) {
            const Clock::time_point asked = x.key(opener.shortcut, true);
            if (!x.focusNewWindow(run.pid(), asked)) {
                state.SkipWithError("no open dialog");
                break;
            }
            x.settle(800ms);
            x.key(Escape);
            x.settle(1000ms);
            run.focusMain();
        }
        QFile text(path);
        target +=
            XDriver::residentBytes(run.pid()) +
            2.0 * (text.open(QIODevice::ReadOnly) ? QString::fromUtf8(text.readAll()).size() : 0);
        bool loaded = run.started() && load(run, opener, path);
        for (int i = 1; loaded && i < 10; ++i) {
            if (reload) // featherpad's reload of the file shown
                loaded = run.untilShown(x.key('r', true, true), LoadQuiet).has_value();
            else
                loaded = load(run, opener, path).has_value();
        }
        if (!loaded) {
            state.SkipWithError("a load was not shown");
            break;
        }
        state.SetIterationTime(0.001);
        state.counters["resident"] = XDriver::residentBytes(run.pid());
        state.counters["target"] = target;
    }
}

// The press of 実行 from the keyboard, Tab twice from the source box and
// Space, until the result box shows the outcome; per line set first through
// the conversion mode dialog.
void converting(benchmark::State &state, const QString &source, bool perLine)
{
    const Opener ours = quorvane();
    ready(state, ours.program);
    XDriver &x = driver();
    const QString path = benchFile(QStringLiteral("source-%1-%2.txt").arg(qHash(source)).arg(perLine),
                              [&source] { return source.toUtf8(); });
    for (auto _ : state) {
        Run run(*ours.program);
        if (perLine) {
            const Clock::time_point asked = x.key('m', true);
            if (!x.focusNewWindow(run.pid(), asked)) {
                state.SkipWithError("no conversion mode dialog");
                break;
            }
            // From the fold-back check box: the selected option, the next
            // one, the step field, the apply button.
            for (unsigned key : {Tab, Down, Tab, Tab, unsigned(' ')})
                x.key(key);
            x.settle(300ms);
            run.focusMain();
        }
        if (!load(run, ours, path)) {
            state.SkipWithError("the source was not loaded");
            break;
        }
        x.key(Tab);
        x.key(Tab);
        x.settle(KeyQuiet);
        // The button is drawn pressed at once; the result may take longer
        // than a keystroke's pause.
        const std::optional<double> seconds = run.untilShown(x.key(' '), ConversionQuiet);
        if (!seconds) {
            state.SkipWithError("the result was not shown");
            break;
        }
        state.SetIterationTime(*seconds);
    }
}

// The bare box setting a text it has read before: the least that showing a
// conversion's result takes.
void settingResult(benchmark::State &state, const QString &source, bool perLine)
{
    const GradientMarkup result =
        GenerateGradientMarkup(source, 0, 0, 0, 255, 255, 255, 0, 0, perLine ? -1 : 0);
    const QString path = benchFile(QStringLiteral("result-%1-%2.txt").arg(qHash(source)).arg(perLine),
                              [&result] { return result.text.toUtf8(); });
    loading(state, {bareBoxProgram("set", resultBoxSize(), path), 0}, path);
}

} // namespace

void registerWindowBenchmarks()
{
    const std::pair<const char *, Opener (*)()> peers[] = {{"featherpad", featherpad},
                                                           {"mousepad", mousepad}};

    // Loading, from Return in the open dialog to the text on screen.
    struct File {
        const char *name;
        QString (*path)();
        bool withPeers;
    };
    const File files[] = {
        {"a 10 MB file", [] { return homePageFile("home10.txt", 10 * MB); }, true},
        {"a file at the size limit",
         [] { return homePageFile("homelimit.txt", MaxSourceFileSize); }, false},
        {"the worst file within the limits", worstFile, true},
    };
    registerTimed("2 s", [](benchmark::State &s) { fixedTime(s, 2.0); });
    for (const File &f : files) {
        const std::string name = "load/Quorvane/" + std::string(f.name);
        const std::string bare = "load/bare box/" + std::string(f.name);
        const File loaded = f;
        registerTimed(name,
                      [loaded](benchmark::State &s) { loading(s, quorvane(), loaded.path()); });
        registerTimed(bare, [loaded](benchmark::State &s) {
            loading(s, bareBox(loaded.path()), loaded.path());
        });
        addComparison({"loading " + std::string(f.name), name, bare,
                       "reading, decoding and one setPlainText into a bare box", 1.5});
        addComparison(
            {"loading " + std::string(f.name), name, "2 s", "2 s", 1.0, "on screen within 2 s"});
        if (!f.withPeers)
            continue;
        for (const auto &[peer, opener] : peers) {
            const std::string peerName = "load/" + std::string(peer) + "/" + f.name;
            const auto open = opener;
            registerTimed(peerName, [open, loaded](benchmark::State &s) {
                loading(s, open(), loaded.path());
            });
            addComparison({"loading " + std::string(f.name),
                           name,
                           peerName,
                           peer,
                           1.0,
                           "",
                           {},
                           {},
                           Comparison::Shown});
        }
    }

    // Typing into the worst file.
    registerTimed("100 ms", [](benchmark::State &s) { fixedTime(s, 0.100); });
    registerTimed("keystroke/Quorvane/the worst file",
                  [](benchmark::State &s) { typing(s, quorvane(), worstFile()); });
    registerTimed("keystroke/bare box/the worst file",
                  [](benchmark::State &s) { typing(s, bareBox(worstFile()), worstFile()); });
    addComparison({"a keystroke in the worst file",
                   "keystroke/Quorvane/the worst file",
                   "keystroke/bare box/the worst file",
                   "the same in a bare box",
                   1.0,
                   "",
                   {},
                   {},
                   Comparison::WithinSpread});
    addComparison({"a keystroke in the worst file", "keystroke/Quorvane/the worst file", "100 ms",
                   "100 ms", 1.0, "painted within 100 ms"});
    for (const auto &[peer, opener] : peers) {
        const std::string peerName = "keystroke/" + std::string(peer) + "/the worst file";
        const auto open = opener;
        registerTimed(peerName, [open](benchmark::State &s) { typing(s, open(), worstFile()); });
        addComparison({"a keystroke in the worst file",
                       "keystroke/Quorvane/the worst file",
                       peerName,
                       peer,
                       1.0,
                       "",
                       {},
                       {},
                       Comparison::Shown});
    }

    // Memory after ten loads of a 30 MB file.
    registerTimed(
        "memory/Quorvane/ten loads of a 30 MB file",
        [](benchmark::State &s) { memoryAfterTenLoads(s, quorvane(), false); }, 3);
    addComparison({"resident memory after ten loads of a 30 MB file",
                   "memory/Quorvane/ten loads of a 30 MB file",
                   "memory/Quorvane/ten loads of a 30 MB file",
                   "idle (its open dialog used once) + two texts + a bare box's layout of one",
                   1.0, "", "resident", "target"});
    registerTimed(
        "memory/featherpad/ten loads of a 30 MB file",
        [](benchmark::State &s) { memoryAfterTenLoads(s, featherpad(), true); }, 3);
    addComparison({"resident memory after ten loads of a 30 MB file",
                   "memory/Quorvane/ten loads of a 30 MB file",
                   "memory/featherpad/ten loads of a 30 MB file", "featherpad (reloads)", 1.0, "",
                   "resident", "resident", Comparison::Shown});

    // 実行 refused, with a source at the size limit.
    registerTimed("10 ms", [](benchmark::State &s) { fixedTime(s, 0.010); });
    for (const auto &[mode, perLine] :
         {std::pair{"per character", false}, std::pair{"per line", true}}) {
        const bool line = perLine;
        const std::string name = "refusal/" + std::string(mode) + "/a source at the size limit";
        registerTimed(name, [line](benchmark::State &s) {
            QFile source(homePageFile("homelimit.txt", MaxSourceFileSize));
            converting(s,
                       source.open(QIODevice::ReadOnly) ? QString::fromUtf8(source.readAll())
                                                        : QString(),
                       line);
        });
        addComparison({"実行 refused, a source at the size limit, " + std::string(mode), name,
                       "10 ms", "10 ms", 1.0, "at most 10 ms"});
    }

    // The largest accepted conversions, from the press to the result on screen.
    struct Conversion {
        const char *name;
        bool perLine;
        QString (*source)();
    };
    for (const Conversion &c :
         {Conversion{"per line, 200 longest lines of prose", true, longestLines},
          Conversion{"per character, the most line breaks", false, mostLineBreaks}}) {
        const std::string name = "conversion/Quorvane/" + std::string(c.name);
        const std::string bare = "conversion/bare box/" + std::string(c.name);
        const Conversion conversion = c;
        registerTimed(name, [conversion](benchmark::State &s) {
            converting(s, conversion.source(), conversion.perLine);
        });
        registerTimed(bare, [conversion](benchmark::State &s) {
            settingResult(s, conversion.source(), conversion.perLine);
        });
        addComparison({"the largest conversion, " + std::string(c.name), name, bare,
                       "setting its result into a bare box", 1.5});
    }
}
