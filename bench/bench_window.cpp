#include "comparison.h"
#include "windowtiming.h"

#include "app/form1.h"
#include "files/sourcefile.h"
#include "files/textlimits.h"
#include "gradient/gradient.h"
#include "preview/previewwindow.h"
#include "ui/appstate.h"
#include "ui/boxtext.h"
#include "ui/pushbutton.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

constexpr qsizetype MB = 1'000'000;


// Lines of 80 characters, CR LF ended, filling about bytes in UTF-8.
QByteArray sourceBytes(qsizetype bytes)
{
    const QByteArray line = repeatedTo(Letters, 78).toUtf8() + "\r\n";
    return line.repeated(bytes / line.size());
}

// The main window on the X server, with a file for its open dialog to answer.
struct Window {
    AppState state;
    AnsweringDialog *dialog = new AnsweringDialog;
    Form1 form{state, std::unique_ptr<CommonDialog>(dialog)};

    Window()
    {
        form.show();
        settle(300);
    }
};

// A bare no-wrap box beside the main window, given the size of the box it
// stands for before each use, so that both show as many lines.
struct BareBox {
    QPlainTextEdit box;

    BareBox()
    {
        box.setLineWrapMode(QPlainTextEdit::NoWrap);
        box.move(600, 100);
        box.show();
        settle(300);
    }

    QPlainTextEdit &sizedAs(const QPlainTextEdit *other)
    {
        box.resize(other->size());
        settle(50);
        return box;
    }
};

// Made on first use and kept to the end of the program: a window destroyed
// after the application object would find no X connection.
Window &window()
{
    static Window *w = new Window;
    return *w;
}

BareBox &bareBox()
{
    static BareBox *b = new BareBox;
    return *b;
}

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A source file of about bytes, made once.
const QString &sourceFile(qsizetype bytes)
{
    static std::map<qsizetype, QString> files;
    QString &path = files[bytes];
    if (path.isEmpty()) {
        path = folder().filePath(QStringLiteral("source-%1.txt").arg(bytes));
        QFile file(path);
        const QByteArray content = sourceBytes(bytes);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

QString fileText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return decodeSourceText(file.readAll());
}

void clearBox(QPlainTextEdit *box)
{
    box->clear();
    settle(50);
}

// From 読み込み to the text on screen, with the window answering again.
void loadInWindow(benchmark::State &state, qsizetype bytes)
{
    Window &w = window();
    w.dialog->answer = sourceFile(bytes);
    for (auto _ : state) {
        const double seconds = secondsUntilShown(&w.form, [&] { w.form.FileRead->trigger(); });
        if (w.form.Text1->document()->isEmpty()) {
            state.SkipWithError("the file was not loaded");
            break;
        }
        state.SetIterationTime(seconds);
        clearBox(w.form.Text1);
    }
}

void setInBareBox(benchmark::State &state, qsizetype bytes)
{
    QPlainTextEdit &box = bareBox().sizedAs(window().form.Text1);
    const QString text = fileText(sourceFile(bytes));
    for (auto _ : state) {
        state.SetIterationTime(secondsUntilShown(&box, [&] { box.setPlainText(text); }));
        clearBox(&box);
    }
}

// One character typed at the end of the first line, until it is painted.
double keystroke(QPlainTextEdit *box)
{
    return secondsUntilShown(box->window(), [box] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(box, &press);
        QApplication::sendEvent(box, &release);
    });
}

void typeAtFirstLine(benchmark::State &state, QPlainTextEdit *box)
{
    QTextCursor cursor(box->document()->firstBlock());
    cursor.movePosition(QTextCursor::EndOfBlock);
    box->setTextCursor(cursor);
    box->setFocus();
    settle(100);
    for (auto _ : state)
        state.SetIterationTime(keystroke(box));
    clearBox(box);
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

// The press of 実行 with the mouse, until the result box shows the outcome.
void pressExecute(benchmark::State &state, const QString &source, qint16 perLine)
{
    Window &w = window();
    w.state.PerLine = perLine;
    setBoxText(w.form.Text1, source);
    settle(100);
    for (auto _ : state) {
        setBoxText(w.form.Text2, QString());
        settle(20);
        state.SetIterationTime(secondsUntilShown(&w.form, [&] { click(w.form.Command1); }));
    }
    clearBox(w.form.Text1);
    clearBox(w.form.Text2);
    w.state.PerLine = 0;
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
    clearBox(w.form.Text1);
    clearBox(w.form.Text2);
    openPreview(w)->close();
    w.state.PerLine = 0;
}

GradientMarkup convert(const QString &source, qint16 perLine)
{
    return GenerateGradientMarkup(source, 0, 0, 0, 255, 255, 255, 0, 0, perLine);
}

// The largest conversions that are accepted: per line, 200 lines as long as
// their markup may be; per character, 200 letters among as many line breaks
// as the result may have lines.
QString longestLines()
{
    constexpr qsizetype LineMarkup = 31; // "<font color=#RRGGBB>" and "</font><br>"
    return (repeatedTo(Letters, MaxLineLength - LineMarkup) + QStringLiteral("\r\n")).repeated(200);
}

QString mostLineBreaks()
{
    QString source = QStringLiteral("\r\n").repeated(MaxTextLines - 1);
    source.prepend(QString(100, u'a'));
    source.append(QString(100, u'b'));
    return source;
}

void setResultInBareBox(benchmark::State &state, const QString &source, qint16 perLine)
{
    QPlainTextEdit &box = bareBox().sizedAs(window().form.Text2);
    const GradientMarkup result = convert(source, perLine);
    if (result.overflow) {
        state.SkipWithError("the source was refused");
        return;
    }
    for (auto _ : state) {
        state.SetIterationTime(secondsUntilShown(&box, [&] { box.setPlainText(result.text); }));
        clearBox(&box);
    }
}

// Not a measurement: every iteration counts as the given time, so that a
// target in time prints as a ratio like every other.
void fixedTime(benchmark::State &state, double seconds)
{
    for (auto _ : state)
        state.SetIterationTime(seconds);
}

void registerTimed(const std::string &name, const std::function<void(benchmark::State &)> &run)
{
    benchmark::RegisterBenchmark(name.c_str(), run)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

} // namespace

void registerWindowBenchmarks()
{
    QApplication::setCursorFlashTime(0); // a blink would count as a paint

    // Loading, from the command to the text on screen.
    const std::pair<const char *, qsizetype> files[] = {{"10 MB", 10 * MB},
                                                        {"the size limit", MaxSourceFileSize}};
    for (const auto &[name, bytes] : files) {
        const qsizetype size = bytes;
        registerTimed("load/Quorvane/" + std::string(name),
                      [size](benchmark::State &s) { loadInWindow(s, size); });
        registerTimed("load/bare box/" + std::string(name),
                      [size](benchmark::State &s) { setInBareBox(s, size); });
        addComparison({"loading a file of " + std::string(name),
                       "load/Quorvane/" + std::string(name), "load/bare box/" + std::string(name),
                       "setting its text into a bare box", 1.0});
    }

    // Typing into the largest text that a file may bring.
    registerTimed("keystroke/Quorvane", [](benchmark::State &s) {
        Window &w = window();
        w.dialog->answer = sourceFile(MaxSourceFileSize);
        w.form.FileRead->trigger();
        typeAtFirstLine(s, w.form.Text1);
    });
    registerTimed("keystroke/bare box", [](benchmark::State &s) {
        QPlainTextEdit &box = bareBox().sizedAs(window().form.Text1);
        box.setPlainText(fileText(sourceFile(MaxSourceFileSize)));
        typeAtFirstLine(s, &box);
    });
    addComparison({"a keystroke in the largest text", "keystroke/Quorvane", "keystroke/bare box",
                   "the same in a bare box", 1.0});

    // A refusal is told at once, however large the source.
    registerTimed("refusal/10 ms", [](benchmark::State &s) { fixedTime(s, 0.010); });
    for (const auto &[mode, perLine] :
         {std::pair{"per character", qint16(0)}, std::pair{"per line", qint16(-1)}}) {
        const qint16 unit = perLine;
        const std::string name = "refusal/" + std::string(mode) + "/50 MB";
        registerTimed(name, [unit](benchmark::State &s) {
            static const QString source = fileText(sourceFile(50 * MB));
            pressExecute(s, source, unit);
        });
        addComparison({"実行 refused with a 50 MB source, " + std::string(mode), name,
                       "refusal/10 ms", "10 ms", 1.0, "at most 10 ms"});
    }

    // The largest accepted conversions, from the press to the result on screen.
    struct Conversion {
        const char *name;
        qint16 perLine;
        QString (*source)();
    };
    for (const Conversion &c :
         {Conversion{"per line, 200 longest lines", -1, longestLines},
          Conversion{"per character, the most line breaks", 0, mostLineBreaks}}) {
        const std::string name = "conversion/Quorvane/" + std::string(c.name);
        const std::string bare = "conversion/bare box/" + std::string(c.name);
        const Conversion conversion = c;
        registerTimed(name, [conversion](benchmark::State &s) {
            pressExecute(s, conversion.source(), conversion.perLine);
        });
        registerTimed(bare, [conversion](benchmark::State &s) {
            setResultInBareBox(s, conversion.source(), conversion.perLine);
        });
        addComparison({"the largest conversion, " + std::string(c.name), name, bare,
                       "setting its result into a bare box", 1.0});
    }

    // The preview following the largest conversions: the new page on screen
    // within the 2 s of the limits once the box has the result, the window
    // answering meanwhile.
    registerTimed("preview/2 s", [](benchmark::State &s) { fixedTime(s, 2.0); });
    registerTimed("preview/100 ms", [](benchmark::State &s) { fixedTime(s, 0.1); });
    for (const Conversion &c :
         {Conversion{"per line, 200 longest lines", -1, longestLines},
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
