/*
 * Plays the user at an X server and watches what programs draw there. start spawns a program and
 * waits for its first paint, key and type send input through XTest, and lastPaint tells when the
 * drawing came to rest. All of them rest on pump, which reads the server's events, keeps the list
 * of mapped windows up to date and returns the paints it saw. Paints that a caller does not take
 * from pump are lost, so a wait also serves to discard them. Windows are matched to processes by
 * their _NET_WM_PID property, and the figures on CPU time, memory and context switches come from
 * /proc.
 */
#include "xdriver.h"

#include <xcb/damage.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; start reads the inherited environment from it.
extern char **environ;

namespace {

constexpr unsigned ShiftKey = 0xffe1;   // XK_Shift_L
constexpr unsigned ControlKey = 0xffe3; // XK_Control_L
constexpr unsigned AltKey = 0xffe9;     // XK_Alt_L
// A text cursor blinks in a rectangle a few pixels wide; a paint of text is
// wider.
constexpr int NarrowestPaint = 24;

} // namespace

XDriver::XDriver()
{
    // With no name given, the server is the one that DISPLAY names. The result must go to
    // xcb_disconnect even when connecting failed, as the destructor does.
    m_connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_connection))
        return;
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    m_root = xcb_setup_roots_iterator(setup).data->root;

    const char pidName[] = "_NET_WM_PID";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, strlen(pidName), pidName), nullptr);
    m_pidAtom = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(atom);

    const xcb_query_extension_reply_t *damage =
        xcb_get_extension_data(m_connection, &xcb_damage_id);
    const xcb_query_extension_reply_t *test = xcb_get_extension_data(m_connection, &xcb_test_id);
    if (!damage || !damage->present || !test || !test->present)
        return;
    // The server assigns each extension its event numbers, so this one is known only at run time.
    m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
    // The Damage extension wants the version agreed before any other of its requests. The reply
    // itself is not needed.
    free(xcb_damage_query_version_reply(m_connection, xcb_damage_query_version(m_connection, 1, 1),
                                        nullptr));

    m_firstKeycode = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *mapping = xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count), nullptr);
    if (!mapping)
        return;
    // The table is flat: the keysyms of one keycode stand side by side, this many for each, and
    // keycode() steps through it by that width.
    m_keysymsPerKeycode = mapping->keysyms_per_keycode;
    const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
    // Copied, because the reply that holds them is freed next.
    m_keysyms.assign(keysyms, keysyms + xcb_get_keyboard_mapping_keysyms_length(mapping));
    free(mapping);

    // Reports the creation, mapping, unmapping and destruction of the root's direct children. pump
    // learns of new windows through these events alone.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);
    // Reached only with a connection, both extensions and a keyboard mapping; an early return
    // above leaves this unset.
    m_ready = true;
}

XDriver::~XDriver()
{
    xcb_disconnect(m_connection);
}

// The process that a window says it belongs to, or -1 when it does not say, which matches no
// program. The first answer costs a round trip to the server and is then kept until the window is
// destroyed.
pid_t XDriver::windowPid(xcb_window_t window)
{
    const auto known = m_pids.find(window);
    if (known != m_pids.end())
        return known->second;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    pid_t pid = -1;
    // The property is one 32-bit number, so any length but 4 bytes means that it is absent or of
    // another type.
    if (reply && xcb_get_property_value_length(reply) == 4)
        pid = pid_t(*static_cast<uint32_t *>(xcb_get_property_value(reply)));
    free(reply);
    if (pid > 0) // a window may get its property only after it was made
        m_pids[window] = pid;
    return pid;
}

// Handles events for the whole of wait, not just until the first one arrives; with 0 it takes what
// is already there and returns. Paints are returned for every process, so callers pick out their
// own by pid.
std::vector<XDriver::Paint> XDriver::pump(std::chrono::milliseconds wait)
{
    std::vector<Paint> paints;
    const Clock::time_point until = Clock::now() + wait;
    for (;;) {
        xcb_flush(m_connection);
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            // The time at which the event was read here, on the same clock as the times from key
            // and start, so that they can be subtracted.
            const Clock::time_point seen = Clock::now();
            // The top bit only marks events sent by another client, so it is masked off before the
            // type is compared.
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                const auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
                // Asked for as soon as the window is created, before it is mapped, so that its
                // first frame is seen. Raw rectangles report each drawing as it happens, with no
                // need to clear the damage in between.
                xcb_damage_create(m_connection, xcb_generate_id(m_connection), created->window,
                                  XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
            } else if (type == XCB_MAP_NOTIFY) {
                const auto *mapped = reinterpret_cast<xcb_map_notify_event_t *>(event);
                m_mapped.emplace_back(mapped->window, seen);
            } else if (type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY) {
                const xcb_window_t gone =
                    type == XCB_UNMAP_NOTIFY
                        ? reinterpret_cast<xcb_unmap_notify_event_t *>(event)->window
                        : reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window;
                // A window that is only hidden leaves the list too, and comes back as the newest
                // entry if it is mapped again.
                std::erase_if(m_mapped, [gone](const auto &entry) { return entry.first == gone; });
                if (type == XCB_DESTROY_NOTIFY)
                    m_pids.erase(gone);
            } else if (type == m_damageEvent) {
                const auto *damaged = reinterpret_cast<xcb_damage_notify_event_t *>(event);
                // A blinking cursor would keep lastPaint from ever finding quiet: an area 2 pixels
                // wide is dropped, one of 24 or more counts.
                if (damaged->area.width >= NarrowestPaint)
                    paints.push_back({windowPid(damaged->drawable), seen});
            }
            free(event);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0)
            return paints;
        pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        // Sleeps until the server sends something, but for 10 ms at most before the time left is
        // checked again.
        poll(&fd, 1, int(std::min<long>(left.count(), 10)));
    }
}

// Returns once the program has painted, not merely started. Nothing is returned when it cannot be
// spawned, exits before painting or stays blank until the timeout; in the last case it is stopped
// first.
std::optional<pid_t> XDriver::start(const Program &program, Clock::time_point *started,
                                    Clock::time_point *firstFrame,
                                    std::chrono::milliseconds timeout)
{
    std::vector<char *> argv;
    for (const std::string &argument : program.arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char **entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        // The equals sign is part of the match: an entry HOME=/tmp/x replaces the inherited HOME,
        // but not a variable whose name only begins with HOME.
        const bool replaced = std::any_of(
            program.environment.begin(), program.environment.end(),
            [&name](const std::string &extra) { return extra.rfind(name + '=', 0) == 0; });
        if (!replaced)
            environment.push_back(variable);
    }
    environment.insert(environment.end(), program.environment.begin(), program.environment.end());
    // The pointers are taken only now that the list is complete, since adding to it could move the
    // strings they point into.
    std::vector<char *> envp;
    for (std::string &variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    // Takes in events left from before, so that the wait below starts with none of them.
    pump(std::chrono::milliseconds(0));
    // What a program says on its way is no part of the measurement.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Taken before the spawn, so that the time of starting the process belongs to the measured
    // start-up.
    const Clock::time_point before = Clock::now();
    // posix_spawn does not search PATH, so the first argument has to be a path to the program.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;
    if (started)
        *started = before;
    while (Clock::now() - before < timeout) {
        for (const Paint &paint : pump(std::chrono::milliseconds(10))) {
            if (paint.pid == pid) {
                if (firstFrame)
                    *firstFrame = paint.at;
                return pid;
            }
        }
        // The program ended without painting. waitpid has collected it here, so there is nothing
        // left to stop.
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return std::nullopt;
    }
    stop(pid);
    return std::nullopt;
}

// Asks with SIGTERM and allows 200 checks 10 ms apart, about two seconds, before SIGKILL. Either
// way the process has been collected on return, and the last pump takes in the events of its
// closing windows.
void XDriver::stop(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pump(std::chrono::milliseconds(50));
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pump(std::chrono::milliseconds(50));
}

int XDriver::windowCount(pid_t pid)
{
    pump(std::chrono::milliseconds(0));
    return int(std::count_if(m_mapped.begin(), m_mapped.end(),
                             [&](const auto &entry) { return windowPid(entry.first) == pid; }));
}

// Gives the keyboard to the newest mapped window of the process that appeared at or after since,
// and waits for one until the timeout. An early since therefore finds any open window of the
// program, and a recent one only a dialog just opened.
bool XDriver::focusNewWindow(pid_t pid, Clock::time_point since, std::chrono::milliseconds timeout)
{
    const Clock::time_point until = Clock::now() + timeout;
    while (Clock::now() < until) {
        pump(std::chrono::milliseconds(10));
        // m_mapped is in order of mapping, so going backwards meets the newest window first.
        for (auto entry = m_mapped.rbegin(); entry != m_mapped.rend(); ++entry) {
            if (entry->second >= since && windowPid(entry->first) == pid) {
                xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, entry->first,
                                    XCB_CURRENT_TIME);
                xcb_flush(m_connection);
                pump(std::chrono::milliseconds(100)); // the program takes the focus in
                return true;
            }
        }
    }
    return false;
}

// The first column holds a key's plain symbol and the second its symbol with Shift. All plain
// symbols are searched first, so Shift is reported only where it is needed. Returns 0 when no key
// gives the symbol.
unsigned XDriver::keycode(unsigned keysym, bool *shifted)
{
    for (unsigned column : {0u, 1u}) {
        for (size_t i = 0;
             m_keysymsPerKeycode > column && i * m_keysymsPerKeycode < m_keysyms.size(); ++i) {
            if (m_keysyms[i * m_keysymsPerKeycode + column] == keysym) {
                *shifted = column == 1;
                // With 7 keysyms per keycode and 8 as the first keycode, a match at index 210 is i
                // = 30, which is keycode 38.
                return m_firstKeycode + unsigned(i);
            }
        }
    }
    return 0;
}

void XDriver::fakeKey(unsigned code, bool press)
{
    xcb_test_fake_input(m_connection, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, uint8_t(code),
                        XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

XDriver::Clock::time_point XDriver::key(unsigned keysym, bool control, bool shift, bool alt)
{
    bool shifted = false;
    const unsigned code = keycode(keysym, &shifted);
    bool unused = false;
    const unsigned controlCode = keycode(ControlKey, &unused);
    const unsigned shiftCode = keycode(ShiftKey, &unused);
    const unsigned altCode = keycode(AltKey, &unused);
    shift = shift || shifted;
    // Taken before anything is sent, so that a time measured from it includes the server's
    // handling of the key.
    const Clock::time_point now = Clock::now();
    if (alt)
        fakeKey(altCode, true);
    if (control)
        fakeKey(controlCode, true);
    if (shift)
        fakeKey(shiftCode, true);
    fakeKey(code, true);
    // The modifiers are released only after the key, in the reverse order of their pressing, so
    // that none stays down for the next key.
    fakeKey(code, false);
    if (shift)
        fakeKey(shiftCode, false);
    if (control)
        fakeKey(controlCode, false);
    if (alt)
        fakeKey(altCode, false);
    xcb_flush(m_connection);
    return now;
}

void XDriver::type(const std::string &text)
{
    for (char c : text) {
        // The keysym of an ASCII character equals its code, so the text has to be ASCII. The cast
        // keeps a char from turning negative.
        key(static_cast<unsigned char>(c));
        pump(std::chrono::milliseconds(2));
    }
}

// The last paint by the process after since, returned once quiet has passed without another.
// Paints at 40 and 90 ms with a quiet of 500 ms give 90 ms, known at about 590 ms. Nothing is
// returned when it never paints, or is still painting at the timeout.
std::optional<XDriver::Clock::time_point> XDriver::lastPaint(pid_t pid, Clock::time_point since,
                                                             std::chrono::milliseconds quiet,
                                                             std::chrono::milliseconds timeout)
{
    std::optional<Clock::time_point> last;
    while (Clock::now() - since < timeout) {
        for (const Paint &paint : pump(std::chrono::milliseconds(10))) {
            if (paint.pid == pid && paint.at >= since)
                last = paint.at;
        }
        if (last && Clock::now() - *last >= quiet)
            return last;
    }
    return std::nullopt;
}

void XDriver::settle(std::chrono::milliseconds quiet)
{
    // The paints are dropped, so what happened during the wait cannot count in a later
    // measurement.
    pump(quiet);
}

double XDriver::cpuSeconds(pid_t pid)
{
    // utime and stime, the 14th and 15th fields, after the name in brackets.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The name may itself hold spaces and brackets, so the split starts after the last bracket.
    // The text then begins with the third field, which is why the count starts at 3.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14)
            ticks += std::atof(field.c_str());
    }
    // With 100 ticks a second, 150 of user time and 50 of system time make 2 seconds.
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// The context switches of each thread since it began, by thread id. They are running totals, so
// the activity of a period is the difference between two calls.
std::map<std::string, double> XDriver::wakeUps(pid_t pid)
{
    std::map<std::string, double> switches;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto &task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream status(task.path() / "status");
        double &count = switches[task.path().filename().string()];
        for (std::string line; std::getline(status, line);) {
            // Both kinds are added up. The second needs its own test, because its line does not
            // begin with voluntary.
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                count += std::atof(line.c_str() + line.find(':') + 1);
        }
    }
    return switches;
}

double XDriver::residentBytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // The kernel gives this figure in kB: 51200 becomes 52428800 bytes. The 6 skips the label,
        // and atof passes over the blanks after it.
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) * 1024;
    }
    // No such line was found, as when the process is gone.
    return 0;
}
