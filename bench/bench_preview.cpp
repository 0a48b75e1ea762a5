// The preview following the largest conversions, in this process: the new
// page on screen within the 2 s of the limits once the result box shows the
// result, and the window answering meanwhile. It runs inside the program
// because only the program knows when the preview is up to date.

#include "comparison.h"
#include "windowtiming.h"

#include "app/form1.h"
#include "gradient/appstate.h"
#include "preview/previewwindow.h"
#include "ui/boxtext.h"
#include "ui/pushbutton.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The main window on the X server. Made on first use and kept to the end of
// the program: a window destroyed after the application object would find no
// X connection.
struct Window {
    AppState state;
    Form1 form{state, std::make_unique<AnsweringDialog>()};

    Window()
    {
        form.show();
        settle(300);
    }
};

Window &window()
{
    static Window *w = new Window;
    return *w;
}

// A press of the button with the mouse.
void click(QPushButton *button)
{
    const QPointF centre = QRectF(button->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, button->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, button->mapToGlobal(centre),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QApplication::sendEvent(button, &release);
}

// The preview open beside the window, following its result.
PreviewWindow *openPreview(Window &w)
{
    if (!w.form.previewWindow() || !w.form.previewWindow()->isVisible()) {
        w.form.preview->trigger();
        settle(300);
    }
    PreviewWindow *preview = w.form.previewWindow();
    while (!preview->isUpToDate())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return preview;
}

// What the preview's following of 実行 takes, from the moment the result box
// shows the result, which holds the window as it does without the preview:
// the seconds until the preview shows the new page at the X server, and the
// longest that the window's events waited meanwhile.
struct Following {
    double seconds;
    double held;
};

Following followExecute(Window &w, PreviewWindow *preview)
{
    click(w.form.Command1);
    // The result box shows the result first, as the window's next paint
    // shows it with the preview closed too; the clock starts once the
    // server has that frame, so that what it measures is the preview's.
    w.form.Text2->viewport()->repaint();
    syncWithServer();
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(1);
    while (!preview->isUpToDate())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    longest = std::max(longest, clock.nsecsElapsed() - last);
    tick.stop();
    preview->page()->viewport()->repaint();
    syncWithServer();
    return {clock.nsecsElapsed() / 1e9, longest / 1e9};
}

void followInPreview(benchmark::State &state, const QString &source, qint16 perLine, bool held)
{
    Window &w = window();
    PreviewWindow *preview = openPreview(w);
    w.state.PerLine = perLine;
    setBoxText(w.form.Text1, source);
    settle(100);
    for (auto _ : state) {
        setBoxText(w.form.Text2, QString());
        openPreview(w);
        const Following following = followExecute(w, preview);
        state.SetIterationTime(held ? following.held : following.seconds);
    }
    setBoxText(w.form.Text1, QString());
    setBoxText(w.form.Text2, QString());
    openPreview(w)->close();
    w.state.PerLine = 0;
}

} // namespace

void registerPreviewBenchmarks()
{
    registerTimed("preview/2 s", [](benchmark::State &s) { fixedTime(s, 2.0); });
    registerTimed("preview/100 ms", [](benchmark::State &s) { fixedTime(s, 0.1); });
    struct Conversion {
        const char *name;
        qint16 perLine;
        QString (*source)();
    };
    for (const Conversion &c :
         {Conversion{"per line, 200 longest lines of prose", -1, longestLines},
          Conversion{"per character, the most line breaks", 0, mostLineBreaks}}) {
        const Conversion conversion = c;
        for (bool held : {false, true}) {
            const std::string name =
                std::string(held ? "preview/held/" : "preview/follow/") + c.name;
            registerTimed(name, [conversion, held](benchmark::State &s) {
                followInPreview(s, conversion.source(), conversion.perLine, held);
            });
            if (held)
                addComparison({"the window held while the preview follows, " + std::string(c.name),
                               name, "preview/100 ms", "100 ms", 1.0,
                               "after the box, at most 100 ms"});
            else
                addComparison(
                    {"the preview following the largest conversion, " + std::string(c.name), name,
                     "preview/2 s", "2 s", 1.0, "at most 2 s after the box"});
        }
    }
}
