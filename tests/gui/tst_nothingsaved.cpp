#include "app/form1.h"
#include "app/form5.h"
#include "app/startup.h"
#include "dialogs/form2.h"
#include "dialogs/form3.h"
#include "files/sourcefile.h"
#include "fixturefiles.h"
#include "gradient/appstate.h"
#include "modaldialog.h"
#include "ui/clicklabel.h"
#include "ui/pushbutton.h"

#include <QAction>
#include <QColorDialog>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

// Nothing of a run survives it: a run of the program that opens every dialog,
// adds a custom colour in the colour chooser and quits leaves the user's home
// and settings folders as they were. Qt's dialogs write their state when they
// close and when the program ends, so the run is a process of its own, with
// folders of its own, driving the real dialogs.

namespace {

const char RunOption[] = "--run-every-dialog";

// The run itself, in the child process: the program's own start-up and main
// window, every dialog opened and answered, then 終了. Returns the program's
// status, or 2 when a dialog did not come.
int runEveryDialog(int argc, char *argv[], const QString &work)
{
    QApplication app(argc, argv);
    setUpApplication();
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);

    AppState state;
    Form1 form(state);
    form.show();
    QStringList missed;
    auto expect = [&missed](bool acted, const char *dialog) {
        if (!acted)
            missed << QString::fromLatin1(dialog);
    };
    const QString source = writeFile(work + QLatin1String("/source.txt"), "abc\r\n");
    const QString large = work + QLatin1String("/large.txt");
    QFile(large).open(QIODevice::WriteOnly);
    QFile::resize(large, MaxSourceFileSize + 1);

    QTimer::singleShot(0, &form, [&] {
        auto pick = [](const QString &path) {
            return [path](QFileDialog *dialog) {
                // Typed into the name field, as a user names a file.
                auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                if (!name)
                    return;
                name->setText(path);
                QTest::keyClick(name, Qt::Key_Return);
            };
        };
        // A load or a save ends off the window's thread, after its dialog.
        auto ended = [&form] {
            if (!QTest::qWaitFor([&form] { return !form.isRunningCommand(); }, 30000))
                std::fprintf(stderr, "a command did not end\n");
        };
        expect(actOnModalDialog<QFileDialog>([&] { form.FileRead->trigger(); }, pick(source)),
               "open");
        ended();
        form.Command1->click();
        expect(actOnModalDialog<QFileDialog>([&] { form.FileSave->trigger(); },
                                             pick(work + QLatin1String("/result.htm"))),
               "save");
        ended();
        // A load that fails, and says so in a message box.
        expect(actOnModalDialog<QMessageBox>(
                   [&] {
                       expect(actOnModalDialog<QFileDialog>([&] { form.FileRead->trigger(); },
                                                            pick(large)),
                              "open again");
                       ended();
                   },
                   [](QMessageBox *box) { box->accept(); }),
               "message");
        expect(actOnModalDialog<QColorDialog>(
                   [&] { QTest::mouseClick(form.Label5, Qt::LeftButton); },
                   [&](QColorDialog *dialog) {
                       const QColor chosen(10, 0, 171);
                       dialog->setCurrentColor(chosen);
                       const QString add =
                           QCoreApplication::translate("QColorDialog", "&Add to Custom Colors");
                       for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
                           if (button->text() == add)
                               button->click();
                       }
                       if (QColorDialog::customColor(0) != chosen)
                           missed << QStringLiteral("custom colour");
                       dialog->accept();
                   }),
               "colour");
        expect(actOnModalDialog<Form3>([&] { form.SetMode->trigger(); },
                                       [](Form3 *dialog) { dialog->Command1->click(); }),
               "mode");
        expect(actOnModalDialog<Form5>([&] { form.SetGradient->trigger(); },
                                       [](Form5 *dialog) {
                                           dialog->Option3->click();
                                           dialog->Command5.front()->click();
                                           dialog->Command1->click();
                                       }),
               "gradient");
        expect(actOnModalDialog<Form2>([&] { form.HelpAbout->trigger(); },
                                       [](Form2 *box) { box->command1->click(); }),
               "about");
        form.HelpUsage->trigger();
        form.MenuQuit->trigger();
    });
    const int status = QApplication::exec();
    if (!QFile::exists(work + QLatin1String("/result.htm")))
        missed << QStringLiteral("the saved file");
    if (!missed.isEmpty()) {
        std::fprintf(stderr, "not done: %s\n", qPrintable(missed.join(QLatin1String(", "))));
        return 2;
    }
    return status;
}

// Every file and folder below folder, relative to it.
QStringList contents(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}

} // namespace

class tst_NothingSaved : public QObject
{
    Q_OBJECT

private slots:
    void runWithEveryDialogLeavesHomeUntouched();
};

void tst_NothingSaved::runWithEveryDialogLeavesHomeUntouched()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString config = dir.filePath(QStringLiteral("config"));
    const QString work = dir.filePath(QStringLiteral("work"));
    for (const QString &folder : {home, config, work})
        QVERIFY(QDir().mkpath(folder));

    // The user's folders are the child's own; the cache, data and state
    // folders are left to their places under its home.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    for (const char *name : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(RunOption), work});
    QVERIFY(run.waitForFinished(180000));
    const QByteArray output = run.readAll();
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, output.constData());

    QCOMPARE(contents(home), QStringList());
    QCOMPARE(contents(config), QStringList());
    QCOMPARE(contents(work), QStringList({QStringLiteral("large.txt"), QStringLiteral("result.htm"),
                                          QStringLiteral("source.txt")}));
}

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], RunOption) == 0)
        return runEveryDialog(argc, argv, QString::fromLocal8Bit(argv[2]));
    QApplication app(argc, argv);
    tst_NothingSaved test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_nothingsaved.moc"
