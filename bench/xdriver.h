#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// Drives programs from outside through the X server, as a user does, and
// watches what they draw there: a program is started as a process of its
// own, given the keyboard and typed at through the XTest extension, and every
// window made on the root is given a damage record before it can be mapped,
// so that each rectangle a program draws is seen as it reaches the server.
// Nothing of the program is linked in: ours, a bare Qt program and the peers
// are measured alike.
class XDriver
{
public:
    using Clock = std::chrono::steady_clock;

    struct Program {
        std::vector<std::string> arguments;   // the program's path first
        std::vector<std::string> environment; // NAME=value, added to ours
    };

    XDriver();
    ~XDriver();
    XDriver(const XDriver &) = delete;
    XDriver &operator=(const XDriver &) = delete;

    // Whether the server has the damage and XTest extensions.
    bool ready() const { return m_ready; }

    // Starts the program and waits for its first frame, at most timeout:
    // its process, and when the frame reached the server, measured from the
    // moment before it was started (*started).
    std::optional<pid_t> start(const Program &program, Clock::time_point *started = nullptr,
                               Clock::time_point *firstFrame = nullptr,
                               std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void stop(pid_t pid);

    // Gives the keyboard to the newest window of the process that is on
    // screen, waiting for one that was mapped after since; false if none
    // comes within the timeout.
    bool focusNewWindow(pid_t pid, Clock::time_point since,
                        std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // The process's windows on screen.
    int windowCount(pid_t pid);

    // Presses and releases a key, given as an X keysym (XK_Return is 0xff0d,
    // a Latin-1 character is its own code), with Control held if asked.
    // Returns the moment before it was sent.
    Clock::time_point key(unsigned keysym, bool control = false, bool shift = false,
                          bool alt = false);
    // Types printable ASCII.
    void type(const std::string &text);

    // The moment the process last drew at the server, once it has drawn
    // nothing for quiet: rectangles narrower than a text cursor's blink do
    // not count. Nothing if it drew nothing after since before the timeout.
    std::optional<Clock::time_point>
    lastPaint(pid_t pid, Clock::time_point since, std::chrono::milliseconds quiet,
              std::chrono::milliseconds timeout = std::chrono::seconds(60));

    // Lets the events of the last moments pass, for quiet.
    void settle(std::chrono::milliseconds quiet);

    // The process's resident memory, in bytes.
    static double residentBytes(pid_t pid);
    // The processor time the process has taken, in seconds, and how often
    // each of its threads has been woken (its context switches, both kinds),
    // by thread: a thread that ends takes its count with it.
    static double cpuSeconds(pid_t pid);
    static std::map<std::string, double> wakeUps(pid_t pid);

private:
    struct Paint {
        pid_t pid;
        Clock::time_point at;
    };
    // Handles every event waiting, and for at most wait more; the paints seen.
    std::vector<Paint> pump(std::chrono::milliseconds wait);
    pid_t windowPid(xcb_window_t window);
    unsigned keycode(unsigned keysym, bool *shifted);
    void fakeKey(unsigned keycode, bool press);

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
    uint8_t m_damageEvent = 0;
    bool m_ready = false;
    std::map<xcb_window_t, pid_t> m_pids;
    // Mapped windows in the order they were mapped, with the moment.
    std::vector<std::pair<xcb_window_t, Clock::time_point>> m_mapped;
    std::vector<unsigned> m_keysyms; // the server's keyboard map
    unsigned m_firstKeycode = 0;
    unsigned m_keysymsPerKeycode = 0;
};
