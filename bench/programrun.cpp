/*
 * Starts a program as a Run, plays a user's keys to it through the one shared XDriver, and times
 * the paints that follow. The process lives as long as its Run, whose destructor stops it. Keys go
 * to whichever window has the focus, so load moves the focus whenever a dialog opens or closes.
 */
#include "programrun.h"

#include "programs.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <vector>

XDriver &driver()
{
    static XDriver x;
    return x;
}

QString benchFile(const QString &name, const std::function<QByteArray()> &content)
{
    static QTemporaryDir dir;
    static std::map<QString, QString> files;
    // A new name gets an empty path here, which makes the block below write the file. Later calls
    // with that name return the same path and never call content.
    QString &path = files[name];
    if (path.isEmpty()) {
        path = dir.filePath(name);
        QFile out(path);
        const QByteArray bytes = content();
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

bool ready(benchmark::State &state, const std::optional<XDriver::Program> &program)
{
    if (!driver().ready()) {
        state.SkipWithError("needs an X server with the damage and XTest extensions "
                            "(run scripts/bench.sh)");
        return false;
    }
    if (!program) {
        state.SkipWithError("not installed");
        return false;
    }
    return true;
}

Run::Run(const XDriver::Program &program)
{
    // m_started is taken before the process is spawned, so its windows all count as new to
    // focusNewWindow. A failed start leaves m_pid empty: check started() before using the run.
    m_pid = driver().start(program, &m_started);
    if (m_pid)
        driver().focusNewWindow(*m_pid, m_started);
}

Run::~Run()
{
    if (m_pid)
        driver().stop(*m_pid);
}

void Run::focusMain()
{
    driver().focusNewWindow(*m_pid, m_started);
}

std::optional<double> Run::untilShown(XDriver::Clock::time_point from,
                                      std::chrono::milliseconds quiet)
{
    const std::optional<XDriver::Clock::time_point> last = driver().lastPaint(*m_pid, from, quiet);
    if (!last)
        return std::nullopt;
    return std::chrono::duration<double>(*last - from).count();
}

std::optional<double> medianKeystroke(Run &run)
{
    XDriver &x = driver();
    x.key(Keys::Home, true);
    x.key(Keys::End);
    // Moving the caret may paint too; waiting keeps that out of the first keystroke's time.
    x.settle(KeyQuiet);
    std::vector<double> keys;
    for (int i = 0; i < 5; ++i) {
        if (const std::optional<double> seconds = run.untilShown(x.key('x'), KeyQuiet))
            keys.push_back(*seconds);
    }
    if (keys.size() < 5)
        return std::nullopt;
    std::sort(keys.begin(), keys.end());
    return keys[keys.size() / 2];
}

Opener quorvane()
{
    return {quorvaneProgram(), 'r', OpenDialog::Qt};
}

Opener featherpad()
{
    return {featherpadProgram(), 'o', OpenDialog::Qt};
}

Opener mousepad()
{
    return {mousepadProgram(), 'o', OpenDialog::Gtk};
}

Opener bareBox(const QString &path)
{
    return {bareBoxProgram("load", sourceBoxSize(), path), 0};
}

std::optional<double> load(Run &run, const Opener &opener, const QString &path,
                           std::chrono::milliseconds quiet)
{
    using namespace std::chrono_literals;
    XDriver &x = driver();
    if (!opener.shortcut) {
        x.settle(300ms);
        return run.untilShown(x.key(Keys::Return), quiet);
    }
    const XDriver::Clock::time_point asked = x.key(opener.shortcut, true);
    // The window mapped since the shortcut is the dialog. Without the focus on it, the path would
    // be typed into the text.
    if (!x.focusNewWindow(run.pid(), asked))
        return std::nullopt;
    x.settle(300ms);
    if (opener.dialog == OpenDialog::Gtk) {
        x.key('l', true);
        x.settle(200ms);
    }
    x.type(path.toStdString());
    x.settle(300ms);
    // The clock starts at this Return, so opening the dialog and typing the path are not counted.
    const std::optional<double> seconds = run.untilShown(x.key(Keys::Return), quiet);
    // Picks the newest window still mapped: the notice if one is open, else the main window. That
    // is how the Return below reaches the notice.
    run.focusMain();
    // A notice that the load gave (typing in a long line is slow), put
    // away with its button, so that the keys go to the text.
    for (int i = 0; i < 3 && x.windowCount(run.pid()) > 1; ++i) {
        x.key(Keys::Return);
        x.settle(300ms);
        run.focusMain();
    }
    return seconds;
}
