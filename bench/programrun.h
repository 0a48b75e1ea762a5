#pragma once

#include "xdriver.h"

#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <optional>

// What the benchmarks that drive whole programs from outside share: the one
// X driver of the run, the keys they press, the files they open and how each
// program opens one, a run of one program, and the check that a benchmark
// can run at all.

namespace Keys {
inline constexpr unsigned Return = 0xff0d;
inline constexpr unsigned Tab = 0xff09;
inline constexpr unsigned Down = 0xff54;
inline constexpr unsigned End = 0xff57;
inline constexpr unsigned Home = 0xff50;
inline constexpr unsigned Escape = 0xff1b;
} // namespace Keys

// A load is over once the window has drawn nothing for this long: longer
// than any pause between the frames of a load.
inline constexpr std::chrono::milliseconds LoadQuiet{1500};
// A keystroke is painted once the window has drawn nothing for this long.
inline constexpr std::chrono::milliseconds KeyQuiet{500};

// The X driver, connected once for the whole run.
XDriver &driver();

// A file written once for the run, under a name that can be typed, with the
// content given.
QString benchFile(const QString &name, const std::function<QByteArray()> &content);

// Whether the X server can be driven and the program is installed; when not,
// the benchmark is skipped saying which.
bool ready(benchmark::State &state, const std::optional<XDriver::Program> &program);

// A run of one program: started, given the keyboard, stopped at the end.
class Run
{
public:
    explicit Run(const XDriver::Program &program);
    ~Run();
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    bool started() const { return m_pid.has_value(); }
    pid_t pid() const { return *m_pid; }
    // The keyboard back to the program's first window, after a dialog.
    void focusMain();
    // The seconds from the moment given until the program's last frame.
    std::optional<double> untilShown(XDriver::Clock::time_point from,
                                     std::chrono::milliseconds quiet);

private:
    std::optional<pid_t> m_pid;
    XDriver::Clock::time_point m_started;
};

// Five characters typed at the end of the first line of the program's text,
// each timed until it is painted: the median; nothing when one was not.
std::optional<double> medianKeystroke(Run &run);

// The open dialog a program shows: Qt's, or GTK's, whose name field is shown
// at Ctrl+L.
enum class OpenDialog { Qt, Gtk };

// How each program opens a file: the Ctrl shortcut of its open dialog, or 0
// for the bare box, which reads its file at Return.
struct Opener {
    std::optional<XDriver::Program> program;
    unsigned shortcut = 0;
    OpenDialog dialog = OpenDialog::Qt;
};

Opener quorvane();
Opener featherpad();
Opener mousepad();
Opener bareBox(const QString &path);

// Opens the file as a user does: the shortcut, the path typed into the
// dialog's name field, then Return; the bare box at Return. The seconds from
// Return until the text is on screen, which it is once nothing is drawn for
// quiet; then a notice the load gave (typing in a long line is slow) is put
// away with its button, and the keyboard is back in the main window.
std::optional<double> load(Run &run, const Opener &opener, const QString &path,
                           std::chrono::milliseconds quiet = LoadQuiet);
