#include "comparison.h"

#include "app/form1.h"
#include "ui/appstate.h"
#include "ui/fonts.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// Sees the first paint event of any widget of one window. A window paints all
// its widgets in one pass, so once the event loop comes back from the event
// that brought it, the whole first frame is painted.
class FirstPaint : public QObject
{
public:
    FirstPaint() { qApp->installEventFilter(this); }
    ~FirstPaint() override { qApp->removeEventFilter(this); }

    QWidget *window = nullptr;
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && window && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window() == window)
            painted = true;
        return false;
    }
};

// Times a window from the start of its construction to the end of its first
// painted frame; its destruction is left out.
void firstFrame(benchmark::State &state, const std::function<std::unique_ptr<QWidget>()> &make)
{
    for (auto _ : state) {
        FirstPaint paint;
        const Clock::time_point start = Clock::now();
        std::unique_ptr<QWidget> window = make();
        paint.window = window.get();
        window->show();
        const Clock::time_point deadline = start + std::chrono::seconds(10);
        while (!paint.painted && Clock::now() < deadline)
            QCoreApplication::processEvents();
        const Clock::time_point end = Clock::now();
        if (!paint.painted) {
            state.SkipWithError("the window was never painted");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The main window is given the size it chooses for itself, so that both
// windows paint the same area.
QSize form1Size()
{
    AppState state;
    Form1 form(state);
    return form.size();
}

} // namespace

void registerStartupBenchmarks()
{
    // As the program does before it opens its window.
    installFontSubstitutions();
    static AppState state;
    static const QSize size = form1Size();

    benchmark::RegisterBenchmark("startup/Form1", [](benchmark::State &s) {
        firstFrame(s, [] { return std::make_unique<Form1>(state); });
    })->UseManualTime();
    benchmark::RegisterBenchmark("startup/bare window", [](benchmark::State &s) {
        firstFrame(s, [] {
            auto window = std::make_unique<QMainWindow>();
            window->setCentralWidget(new QPlainTextEdit(window.get()));
            window->resize(size);
            return window;
        });
    })->UseManualTime();
    addComparison({"start-up to the first frame", "startup/Form1", "startup/bare window",
                   "bare window", 1.5});
}
