#include "comparison.h"

#include "app/form1.h"
#include "ui/appstate.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Watches the X server for the first frame of a program's window: every
// window made on the root is given a damage record before it can be mapped,
// and the first damage to one of them is the first frame that the program
// drew there. The record is made as the window is created, and the program
// can draw only once it is mapped and exposed, so no drawing is missed.
class FrameWatcher
{
public:
    FrameWatcher()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_pidAtom = atom("_NET_WM_PID");
        const xcb_query_extension_reply_t *damage =
            xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!damage || !damage->present)
            return;
        m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(m_connection,
                                            xcb_damage_query_version(m_connection, 1, 1), nullptr));
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_ready = true;
    }
    ~FrameWatcher() { xcb_disconnect(m_connection); }

    bool ready() const { return m_ready; }

    // Waits for the first frame of a window of the process pid; the time it
    // reached the server, or nothing when the process ended or 20 s passed.
    std::optional<Clock::time_point> firstFrame(pid_t pid)
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const Clock::time_point seen = Clock::now();
                const uint8_t type = event->response_type & 0x7f;
                if (type == XCB_CREATE_NOTIFY) {
                    const auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
                    xcb_damage_create(m_connection, xcb_generate_id(m_connection), created->window,
                                      XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                    xcb_flush(m_connection);
                } else if (type == m_damageEvent) {
                    const auto *damaged = reinterpret_cast<xcb_damage_notify_event_t *>(event);
                    if (windowPid(damaged->drawable) == pid) {
                        free(event);
                        return seen;
                    }
                }
                free(event);
            }
            if (waitpid(pid, nullptr, WNOHANG) == pid)
                return std::nullopt;
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            poll(&fd, 1, 100);
        }
        return std::nullopt;
    }

    // Drops what earlier programs left in the queue.
    void drain()
    {
        xcb_flush(m_connection);
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
            free(event);
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, strlen(name), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return found;
    }

    pid_t windowPid(xcb_window_t window)
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        pid_t pid = -1;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = pid_t(*static_cast<uint32_t *>(xcb_get_property_value(reply)));
        free(reply);
        return pid;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
    uint8_t m_damageEvent = 0;
    bool m_ready = false;
};

FrameWatcher &watcher()
{
    static FrameWatcher watching;
    return watching;
}

// The resident memory of a process, in bytes, as /proc tells it.
double residentBytes(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024;
    }
    return 0;
}

struct Program {
    std::vector<std::string> arguments; // the program's path first
};

// One run of a program: started, its first frame awaited, then left idle for a
// second before its memory is read, then ended.
struct StartResult {
    double seconds = 0;
    double resident = 0;
    bool framed = false;
};

StartResult startOnce(const Program &program)
{
    std::vector<char *> argv;
    for (const std::string &argument : program.arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    FrameWatcher &x = watcher();
    StartResult result;
    if (!x.ready())
        return result;
    x.drain();
    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return result;
    if (const std::optional<Clock::time_point> frame = x.firstFrame(pid)) {
        result.seconds = std::chrono::duration<double>(*frame - start).count();
        result.framed = true;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        result.resident = residentBytes(pid);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return result;
}

void startUp(benchmark::State &state, const Program &program)
{
    if (!watcher().ready()) {
        state.SkipWithError("needs an X server with the damage extension (run scripts/bench.sh)");
        return;
    }
    for (auto _ : state) {
        const StartResult run = startOnce(program);
        if (!run.framed) {
            state.SkipWithError("the program showed no frame");
            return;
        }
        state.SetIterationTime(run.seconds);
        state.counters["resident"] = run.resident;
    }
}

} // namespace

void registerStartupBenchmarks()
{
    // The bare window is given the size of the main window, menu bar included.
    AppState state;
    const QSize size = Form1(state).size();
    static const Program quorvane{{QUORVANE_PROGRAM}};
    static const Program bare{
        {QUORVANE_BARE_PROGRAM, std::to_string(size.width()), std::to_string(size.height())}};
    static const Program lookalike{{QUORVANE_LOOKALIKE_PROGRAM}};

    for (const auto &[name, program] :
         {std::pair{"Quorvane", &quorvane}, std::pair{"bare window", &bare},
          std::pair{"look-alike", &lookalike}}) {
        // The first start of each fills the caches that every later one finds.
        startOnce(*program);
        benchmark::RegisterBenchmark(
            ("start-up/" + std::string(name)).c_str(),
            [program](benchmark::State &state) { startUp(state, *program); })
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(15)
            ->Unit(benchmark::kMillisecond);
    }
    addComparison({"start-up to the first frame", "start-up/Quorvane", "start-up/bare window",
                   "bare window", 1.1});
    addComparison({"start-up to the first frame", "start-up/Quorvane", "start-up/look-alike",
                   "look-alike", 1.0});
    addComparison({"resident memory after start-up", "start-up/Quorvane", "start-up/bare window",
                   "bare window", 1.1, "", "resident"});
}
