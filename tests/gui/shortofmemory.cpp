// The main window under a limit on its memory, as prlimit --as sets one: the
// program that tst_filecommands runs in a child process, since a process
// never gets such a limit back. With the limit set EXTRA bytes above what the
// window has taken once it is up, it runs one command:
//
//     quorvane_shortofmemory load FILE EXTRA      読み込み of FILE
//     quorvane_shortofmemory convert EXTRA        実行 of a large source
//     quorvane_shortofmemory save FILE EXTRA      名前をつけて保存 of a large
//                                                 result over FILE
//     quorvane_shortofmemory copy EXTRA           コピー of the large result
//     quorvane_shortofmemory preview EXTRA        プレヴュー of the large result
//     quorvane_shortofmemory picture FILE EXTRA   the preview's page of many
//                                                 lines saved as a picture in FILE
//     quorvane_shortofmemory copypicture EXTRA    the same page copied as a picture
//
// Its output is a line for each message the windows showed (for the preview,
// the line under its page), then "source kept" or "source changed", "result
// kept" or "result changed", with a FILE "file kept" or "file changed", and
// for a copy "clipboard has it" or "clipboard has it not".

#include "app/startup.h"
#include "files/textlimits.h"
#include "fixturefiles.h"
#include "gradient/appstate.h"
#include "preview/previewwindow.h"
#include "testform1.h"
#include "ui/boxtext.h"
#include "ui/pushbutton.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <cstdio>

#include <malloc.h>

namespace {

// A result of 31.7 MB within every limit: lines of markup 9,900 characters long.
QString largeResult()
{
    const QString unit = QStringLiteral("<font color=#123456>a</font>");
    const QString line = unit.repeated(9900 / unit.size()) + QStringLiteral("<br>\r\n");
    return line.repeated(31'700'000 / line.size());
}

// A page of many lines: its picture is about 100 MB.
QString pageOfManyLines()
{
    return QStringLiteral("<font color=#123456>a</font><br>\r\n").repeated(650);
}

} // namespace

int main(int argc, char *argv[])
{
    // Every thread allocates from the one heap: an allocation that fails in
    // its own would otherwise be retried in another thread's, which keeps
    // tens of MiB of address space reserved before the limit and takes it
    // after, so that the window would now and then not run short at all.
    mallopt(M_ARENA_MAX, 1);
    QApplication app(argc, argv);
    setUpApplication();
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    const QStringList arguments = QCoreApplication::arguments();
    const QString command = arguments.value(1);
    const bool withFile = command == QLatin1String("load") || command == QLatin1String("save") ||
                          command == QLatin1String("picture");
    const QString file = withFile ? arguments.value(2) : QString();
    const qint64 extra = arguments.value(withFile ? 3 : 2).toLongLong();

    AppState state;
    TestForm1 form(state);
    if (!showActive(&form))
        return 2;
    // A load first, as a user's first command: what the window takes for a
    // command of a file is taken before the limit.
    QTemporaryDir dir;
    form.dialog().answerFile(writeFile(dir.filePath(QStringLiteral("first.txt")), "first\r\n"));
    form.FileRead->trigger();
    if (!form.waitForCommand())
        return 5;

    const bool converting = command == QLatin1String("convert");
    const QString source =
        converting ? (QString(QuickLineLength - 31, u'あ') + QStringLiteral("\r\n")).repeated(200)
                   : QStringLiteral("the old source\r\n");
    const bool onPage =
        command == QLatin1String("picture") || command == QLatin1String("copypicture");
    const bool large = command == QLatin1String("save") || command == QLatin1String("copy") ||
                       command == QLatin1String("preview");
    const QString result = large    ? largeResult()
                           : onPage ? pageOfManyLines()
                                    : QStringLiteral("the result");
    state.PerLine = converting ? -1 : 0;
    setBoxText(form.Text1, source);
    setBoxText(form.Text2, result);
    const QByteArray fileBefore = withFile ? readFile(file) : QByteArray();
    if (command == QLatin1String("load") || command == QLatin1String("save") || onPage)
        form.dialog().answerFile(file);
    // The boxes drawn before the limit, as a window shows what it holds
    // before the user gives the command.
    form.repaint();

    QStringList told;
    PreviewWindow *preview = nullptr;
    if (onPage) {
        form.preview->trigger();
        preview = form.previewWindow();
        if (!preview || !QTest::qWaitFor([preview] { return preview->isUpToDate(); }, 60000))
            return 6;
        preview->showError = [&told](const QString &message, const QString &) { told << message; };
    }

    // Qt's raster engine draws large areas on the global thread pool and waits
    // for every piece; a pool that cannot make a thread under the limit loses
    // the piece and the paint waits for good. Under a limit this tight the
    // pool runs them on the thread it has, as it does under a looser one.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    if (!limitMemoryTo(extra))
        return 3;
    bool ended = true;
    if (command == QLatin1String("load")) {
        form.FileRead->trigger();
        ended = form.waitForCommand();
    } else if (converting) {
        QTest::mouseClick(form.Command1, Qt::LeftButton);
    } else if (command == QLatin1String("save")) {
        form.FileSave->trigger();
        ended = form.waitForCommand();
    } else if (command == QLatin1String("copy")) {
        form.Text2->setFocus();
        form.Text2->selectAll();
        form.EditCopy->trigger();
        QTest::qWait(100); // a refusal is told from the event loop
    } else if (command == QLatin1String("preview")) {
        form.preview->trigger();
        preview = form.previewWindow();
        ended = !preview || QTest::qWaitFor([preview] { return preview->isUpToDate(); }, 120000);
    } else if (onPage) {
        if (command == QLatin1String("picture"))
            preview->saveImageButton()->click();
        else
            preview->copyImageButton()->click();
        ended = QTest::qWaitFor([preview] { return !preview->isExporting(); }, 60000);
    } else {
        return 7;
    }
    if (!unlimitMemory())
        return 4;
    if (!ended)
        return 5;

    if (command == QLatin1String("preview") && preview)
        told << QStringLiteral("page: ") + preview->hardToReadLabel()->text();
    for (const QString &error : std::as_const(form.errors) + told)
        std::printf("%s\n", qPrintable(QString(error).replace(u'\n', u' ')));
    std::printf("%s\n", boxText(form.Text1) == source ? "source kept" : "source changed");
    std::printf("%s\n", boxText(form.Text2) == result ? "result kept" : "result changed");
    if (withFile)
        std::printf("%s\n", readFile(file) == fileBefore ? "file kept" : "file changed");
    if (command == QLatin1String("copy") || command == QLatin1String("copypicture")) {
        // The lines as the clipboard's text ends them.
        const bool hasIt = command == QLatin1String("copy")
                               ? QGuiApplication::clipboard()->text().remove(u'\r') ==
                                     QString(result).remove(u'\r')
                               : !QGuiApplication::clipboard()->image().isNull();
        std::printf("%s\n", hasIt ? "clipboard has it" : "clipboard has it not");
    }
    return 0;
}
