// The main window under a limit on its memory, as prlimit --as sets one: the
// program that tst_filecommands runs in a child process, since a process
// never gets such a limit back. It loads a file through 読み込み, or converts
// a large source with 実行, with the limit set once the window is up, and
// prints what became of it:
//
//     quorvane_shortofmemory load FILE EXTRA     the limit EXTRA bytes above
//     quorvane_shortofmemory convert EXTRA       what the window has taken
//
// Its output is a line for each message the window showed, then "source
// kept" or "source changed" and "result kept" or "result changed".

#include "app/startup.h"
#include "files/textlimits.h"
#include "fixturefiles.h"
#include "testform1.h"
#include "ui/appstate.h"
#include "ui/boxtext.h"
#include "ui/pushbutton.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setUpApplication();
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    const QStringList arguments = QCoreApplication::arguments();
    const bool load = arguments.value(1) == QLatin1String("load");
    const qint64 extra = arguments.value(load ? 3 : 2).toLongLong();

    AppState state;
    TestForm1 form(state);
    if (!showActive(&form))
        return 2;
    // A load first, so that the worker thread stands ready before the limit:
    // a thread that cannot be made would never run the load.
    QTemporaryDir dir;
    form.dialog().answerFile(writeFile(dir.filePath(QStringLiteral("first.txt")), "first\r\n"));
    form.FileRead->trigger();

    const QString source =
        load ? QStringLiteral("the old source\r\n")
             : (QString(QuickLineLength - 31, u'あ') + QStringLiteral("\r\n")).repeated(200);
    state.PerLine = load ? 0 : -1;
    setBoxText(form.Text1, source);
    setBoxText(form.Text2, QStringLiteral("the result"));
    if (load)
        form.dialog().answerFile(arguments.value(2));
    // The boxes drawn before the limit, as a window shows what it holds
    // before the user gives the command.
    form.repaint();

    // Qt's raster engine draws large areas on the global thread pool and waits
    // for every piece; a pool that cannot make a thread under the limit loses
    // the piece and the paint waits for good. Under a limit this tight the
    // pool runs them on the thread it has, as it does under a looser one.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    if (!limitMemoryTo(extra))
        return 3;
    if (load)
        form.FileRead->trigger();
    else
        QTest::mouseClick(form.Command1, Qt::LeftButton);
    if (!unlimitMemory())
        return 4;

    for (const QString &error : std::as_const(form.errors))
        std::printf("%s\n", qPrintable(QString(error).replace(u'\n', u' ')));
    std::printf("%s\n", boxText(form.Text1) == source ? "source kept" : "source changed");
    std::printf("%s\n", boxText(form.Text2) == QLatin1String("the result") ? "result kept"
                                                                           : "result changed");
    return 0;
}
