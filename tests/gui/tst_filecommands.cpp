#include "core/backgroundjob.h"
#include "files/codepage.h"
#include "files/sourcefile.h"
#include "files/textlimits.h"
#include "fixturefiles.h"
#include "gradient/appstate.h"
#include "gradient/outputform.h"
#include "guitest.h"
#include "hungshare.h"
#include "modaldialog.h"
#include "testform1.h"
#include "ui/boxtext.h"
#include "ui/commondialog.h"
#include "ui/pushbutton.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <QFileSystemModel>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

// The load and save commands of the main window, driven by their shortcuts
// and answered by the dialog double.
class tst_FileCommands : public MainWindowTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadReplacesTheSourceOnly();
    void cancelledLoadChangesNothing();
    void failedLoadKeepsTheSourceAndSaysWhy_data();
    void failedLoadKeepsTheSourceAndSaysWhy();
    void loadOfSlowLinesTellsOfThem();
    void boxKeepsTheGlyphsOfTheLinesInView();
    void slowLoadShowsProgressAndRunsNoCommand();
    void cancelledSlowLoadKeepsTheSource();
    void inputWhileALoadRuns_data();
    void inputWhileALoadRuns();
    void readThatHangsLeavesTheWindowAnswering();
    void fileDialogsReadNoFile();
    void loadKeepsOnlyTheLastReplaceForUndo();
    void pasteHeldToTheLoadLimits_data();
    void pasteHeldToTheLoadLimits();
    void shortOfMemoryTellsAndKeepsBothBoxes_data();
    void shortOfMemoryTellsAndKeepsBothBoxes();
    void save_data();
    void save();
    void saveInEveryForm_data();
    void saveInEveryForm();
    void saveFollowsTheFormOfTheText();
    void undoBringsBackTheFormOfTheText_data();
    void undoBringsBackTheFormOfTheText();
    void cancelledSaveWritesNothing();
    void emptyResultShowsNoDialog();
    void failedSaveChangesNothingAndSaysWhy();
    void failureShowsAWarningBox();
    void warningBreaksPathsAtSeparatorsOnly();
    void warningKeepsEveryCharacterOfAPathWhole();
    void loadIsOneUndoStep();
    void reopenReadsTheFileInTheEncodingChosen();
    void droppedFileLoadsAsLoadDoes_data();
    void droppedFileLoadsAsLoadDoes();
    void droppedTextIsInserted_data();
    void droppedTextIsInserted();
    void nameThatIsNotUtf8LoadsAndSavesUnderItself();
    void allFilesListsNamesWithoutADot();
    void qtsOwnFileDialogShowsItsColumnsInJapanese();

private:
    void load() { run(m_form->FileRead, QKeySequence(u"Ctrl+R"_s)); }
    // 文字コードを指定して開き直す, item by its access key, from the keyboard.
    void reopen(char key);
    QString checkedEncoding() const;
    void saveAs() { run(m_form->FileSave, QKeySequence(u"Ctrl+S"_s)); }
    void run(QAction *command, const QKeySequence &keys);
    static QList<qint16> values(const AppState &state);
    // Drags the data over the source box from outside the program and drops
    // it at the point, as a file manager does.
    void drop(QMimeData *data, QPoint at = QPoint(5, 5));

    std::unique_ptr<QTemporaryDir> m_dir;
};

const QString LoadFilter = u"All Files (*.*)|*.*|Text Files (*.txt)|*.txt"_s;
const QString SaveFilter =
    u"All Files (*.*)|*.*|Text Files (*.txt)|*.txt|HTML files (*.htm)|*.htm"_s;

void tst_FileCommands::init()
{
    openMainWindow();
    if (QTest::currentTestFailed())
        return;
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    setBoxText(m_form->Text1, u"the old source\r\n"_s);
    setBoxText(m_form->Text2, u"the result"_s);
}

void tst_FileCommands::cleanup()
{
    m_dir.reset();
    closeMainWindow();
}

void tst_FileCommands::run(QAction *command, const QKeySequence &keys)
{
    QVERIFY(command->isEnabled());
    m_form->Text1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), m_form->Text1);
    QTest::keySequence(m_form->Text1, keys);
    // The file is read or written off the window's thread; the command ends
    // once the window has what it came to.
    QVERIFY(m_form->waitForCommand());
}

QList<qint16> tst_FileCommands::values(const AppState &s)
{
    return {s.Color1Red,   s.Color1Green,     s.Color1Blue, s.Color2Red,
            s.Color2Green, s.Color2Blue,      s.FoldBack,   s.StepCount,
            s.PerLine,     s.SecretDirection, s.SecretCount};
}

void tst_FileCommands::drop(QMimeData *data, QPoint at)
{
    QWidget *target = m_form->Text1->viewport();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QVERIFY(move.isAccepted());
    QDropEvent dropped(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    QVERIFY(dropped.isAccepted());
    delete data;
}

void tst_FileCommands::loadReplacesTheSourceOnly()
{
    FakeCommonDialog &dialog = m_form->dialog();
    const QString earlier = m_dir->filePath(u"earlier.htm"_s);
    dialog.FileName = earlier;
    const QList<qint16> state = values(*m_state);
    const QString file = writeFile(m_dir->filePath(u"source.txt"_s), "first\rsecond\nthird"_ba);
    dialog.answerFile(file);

    load();
    QCOMPARE(dialog.kinds(), QList{FakeCommonDialog::Kind::Open});
    // The open dialog starts on the last path.
    QCOMPARE(dialog.shown.at(0).question(),
             (CommonDialog::FileQuestion{LoadFilter, 2, earlier, QString(), u"読み込み"_s}));
    QCOMPARE(boxText(m_form->Text1), u"first\r\nsecond\r\nthird\r\n"_s);
    QCOMPARE(boxText(m_form->Text2), u"the result"_s);
    QCOMPARE(values(*m_state), state);
    QCOMPARE(dialog.FileName, file);
    QCOMPARE(m_form->errors, QStringList());

    // The next dialog starts on the loaded file.
    dialog.answerCancel();
    load();
    QCOMPARE(dialog.shown.size(), 2);
    QCOMPARE(dialog.shown.at(1).FileName, file);
}

void tst_FileCommands::loadOfSlowLinesTellsOfThem()
{
    // A rustdoc page's line of 11,023 characters, as other editors open it,
    // loads as it is; a line too long to type in quickly loads with a notice.
    const QString page = u"<a href=\"x\">gradient</a> "_s.repeated(11'023 / 25 + 1).first(11'023);
    m_form->dialog().answerFile(writeFile(m_dir->filePath(u"page.html"_s), page.toUtf8()));
    load();
    QCOMPARE(boxText(m_form->Text1), page + u"\r\n"_s);
    QCOMPARE(m_form->notices, QStringList());

    const QString prose = u"私は日本の東京に住み、毎日会社へ電車で行く。"_s.repeated(2'000);
    QVERIFY(prose.size() > QuickLineLength);
    m_form->dialog().answerFile(writeFile(m_dir->filePath(u"prose.txt"_s), prose.toUtf8()));
    load();
    QCOMPARE(boxText(m_form->Text1), prose + u"\r\n"_s);
    QCOMPARE(m_form->notices, QStringList{slowLineNotice()});
    QCOMPARE(m_form->errors, QStringList());
}

void tst_FileCommands::boxKeepsTheGlyphsOfTheLinesInView()
{
    // The box keeps what it shaped for the lines it shows, so that a paint
    // shapes no line anew, and gives it back for a line it no longer shows.
    setBoxText(m_form->Text1, (QString(200, u'あ') + u"\r\n"_s).repeated(400));
    QPlainTextEdit *box = m_form->Text1;
    auto kept = [box] {
        QList<int> lines;
        for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next()) {
            if (block.layout()->cacheEnabled())
                lines.append(block.blockNumber());
        }
        return lines;
    };
    box->viewport()->repaint();
    const QList<int> first = kept();
    QVERIFY(!first.isEmpty());
    QCOMPARE(first.front(), 0);
    QVERIFY2(first.size() < 100, qPrintable(QString::number(first.size())));
    for (int line : first)
        QCOMPARE(line, first.front() + first.indexOf(line)); // the lines in a row

    box->verticalScrollBar()->setValue(300);
    box->viewport()->repaint();
    const QList<int> later = kept();
    QCOMPARE(later.size(), first.size());
    QCOMPARE(later.front(), 300);
    QVERIFY(box->document()->findBlockByNumber(0).layout()->lineCount() == 0); // given back
}

void tst_FileCommands::cancelledLoadChangesNothing()
{
    // The name left from an earlier load is a file that exists: a cancel
    // must not read it over the source.
    FakeCommonDialog &dialog = m_form->dialog();
    const QString earlier = writeFile(m_dir->filePath(u"earlier.txt"_s), "the earlier file\r\n"_ba);
    dialog.FileName = earlier;
    dialog.answerCancel();

    load();
    QCOMPARE(dialog.shown.size(), 1);
    QCOMPARE(dialog.unanswered, 0);
    QCOMPARE(boxText(m_form->Text1), u"the old source\r\n"_s);
    QCOMPARE(dialog.FileName, earlier);
    QCOMPARE(m_form->errors, QStringList());
}

void tst_FileCommands::failedLoadKeepsTheSourceAndSaysWhy_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // written to the file when not null
    QTest::addColumn<qint64>("size");      // the file made this large when not 0
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << u"absent.txt"_s << QByteArray() << qint64(0)
                                  << u"ファイルが見つかりません。"_s;
    QTest::newRow("folder") << u"."_s << QByteArray() << qint64(0) << u"フォルダーです。"_s;
    // Beyond what the box holds responsively: each limit named.
    QTest::newRow("larger than the limit")
        << u"large.txt"_s << QByteArray() << qint64(MaxSourceFileSize + 1)
        << u"ファイルが大きすぎます（32 MiB まで）。"_s;
    QTest::newRow("more lines than the limit")
        << u"lines.txt"_s << "a\r\n"_ba.repeated(MaxTextLines + 1) << qint64(0)
        << u"行が多すぎます（500,000 行まで）。"_s;
    QTest::newRow("a line longer than the limit")
        << u"line.txt"_s << "a\r\n"_ba + QByteArray(2 * MaxLineLength + 1, 'b') << qint64(0)
        << u"長すぎる行があります（1 行 %1 文字まで、半角英数字は %2 文字まで）。"_s.arg(
               QLocale(QLocale::Japanese).toString(qlonglong(MaxLineLength)),
               QLocale(QLocale::Japanese).toString(qlonglong(2 * MaxLineLength)));
}

void tst_FileCommands::failedLoadKeepsTheSourceAndSaysWhy()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, size);
    QFETCH(QString, reason);
    const QString file = m_dir->filePath(name);
    if (!bytes.isNull())
        writeFile(file, bytes);
    if (size) {
        QFile sparse(file);
        QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(size));
    }
    m_form->dialog().answerFile(file);

    load();
    QCOMPARE(m_form->errors.size(), 1);
    const QString error = m_form->errors.at(0);
    QVERIFY2(error.contains(QDir::toNativeSeparators(file)), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(boxText(m_form->Text1), u"the old source\r\n"_s);
    QCOMPARE(boxText(m_form->Text2), u"the result"_s);
}

// Holds the reading thread of a load until released, so that the load takes
// as long as the test needs, and acts on the progress dialog once it is up.
struct SlowLoad {
    QSemaphore reading;
    bool dialogShown = false;

    void hold(TestForm1 &form)
    {
        form.whileReading = [this] { reading.tryAcquire(1, 20'000); };
    }
    // Runs act once the dialog is on screen, then lets the load go on.
    void whenShown(TestForm1 &form, const std::function<void(QProgressDialog *)> &act)
    {
        auto *poll = new QTimer(&form);
        QObject::connect(poll, &QTimer::timeout, &form, [this, &form, poll, act] {
            auto *progress = form.findChild<QProgressDialog *>();
            if (!progress || !progress->isVisible())
                return;
            poll->deleteLater();
            dialogShown = true;
            act(progress);
            reading.release();
        });
        poll->start(10);
    }
};

void tst_FileCommands::slowLoadShowsProgressAndRunsNoCommand()
{
    const QString file = writeFile(m_dir->filePath(u"source.txt"_s), "the new source"_ba);
    m_form->dialog().answerFile(file);
    SlowLoad slow;
    slow.hold(*m_form);
    slow.whenShown(*m_form, [this](QProgressDialog *progress) {
        QVERIFY(progress->isModal());
        // Through the window system, as a user's keys and clicks come.
        QWindow *window = m_form->windowHandle();
        QTest::keySequence(window, QKeySequence(u"Ctrl+R"_s));
        QTest::mouseClick(window, Qt::LeftButton, {},
                          m_form->Command1->mapTo(m_form.get(), m_form->Command1->rect().center()));
        QCoreApplication::processEvents();
    });

    load();
    QVERIFY(slow.dialogShown);
    QCOMPARE(boxText(m_form->Text1), u"the new source\r\n"_s);
    QCOMPARE(m_form->dialog().shown.size(), 1);        // no second open dialog
    QCOMPARE(boxText(m_form->Text2), u"the result"_s); // 実行 did not run
    QTRY_VERIFY(!m_form->findChild<QProgressDialog *>());
    QCOMPARE(m_form->errors, QStringList());

    // One step undoes the load.
    m_form->Text1->setFocus();
    QTest::keySequence(m_form->Text1, QKeySequence::Undo);
    QCOMPARE(boxText(m_form->Text1), u"the old source\r\n"_s);
}

// Cancelled at the last moment it can be, when the box's next document is
// whole: the box keeps its text, and Ctrl+Z still takes back what was typed.
void tst_FileCommands::cancelledSlowLoadKeepsTheSource()
{
    m_form->Text1->setFocus();
    QTest::keyClicks(m_form->Text1, u"typed "_s);
    const QString typed = boxText(m_form->Text1);
    const QString file = writeFile(m_dir->filePath(u"source.txt"_s), "the new source"_ba);
    m_form->dialog().answerFile(file);
    SlowLoad slow;
    slow.hold(*m_form);
    slow.whenShown(*m_form, [](QProgressDialog *progress) {
        auto *cancel = progress->findChild<QPushButton *>();
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
    });

    load();
    QVERIFY(slow.dialogShown);
    QCOMPARE(boxText(m_form->Text1), typed);
    QCOMPARE(m_form->errors, QStringList());
    m_form->Text1->setFocus();
    QTest::keySequence(m_form->Text1, QKeySequence::Undo);
    QCOMPARE(boxText(m_form->Text1), u"the old source\r\n"_s);
}

void tst_FileCommands::inputWhileALoadRuns_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("progressShown"); // given once the progress dialog is up
    QTest::addColumn<QString>("outcome");    // "loaded", "cancelled" or "ended"

    for (bool shown : {false, true}) {
        const char *when = shown ? "with the progress shown" : "before the progress shows";
        auto row = [&](const char *input, const char *outcome) {
            QTest::addRow("%s, %s", input, when)
                << QString::fromUtf8(input) << shown << QString::fromLatin1(outcome);
        };
        row("a second drop", "loaded");
        row("Ctrl+S", "loaded");
        row("実行", "loaded");
        row("typing", "loaded");
        row("Ctrl+R", "loaded");
        row("Ctrl+Q", "ended");
        if (shown)
            row("Esc", "cancelled");
        else
            row("closing the window", "ended");
    }
}

// While a load runs nothing else starts, whatever the user does: a second
// drop is refused, the other commands' keys and clicks and typing reach
// nothing; Ctrl+Q and the window's close box end the program at once. Then
// the load ends as it would have, and the window is as it was: the focus in
// the source box, and every command working again.
void tst_FileCommands::inputWhileALoadRuns()
{
    QFETCH(QString, input);
    QFETCH(bool, progressShown);
    QFETCH(QString, outcome);

    const QString file = writeFile(m_dir->filePath(u"source.txt"_s), "the new source"_ba);
    const QString other = writeFile(m_dir->filePath(u"other.txt"_s), "the other source"_ba);
    const QString saved = m_dir->filePath(u"saved.htm"_s);
    FakeCommonDialog &dialog = m_form->dialog();
    dialog.answerFile(file);
    dialog.answerFile(saved); // for a second command, should one start
    QSemaphore reading;
    m_form->whileReading = [&reading] { reading.tryAcquire(1, 20'000); };
    m_form->Text1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), m_form->Text1);
    QWindow *window = m_form->windowHandle();
    QTest::keySequence(window, QKeySequence(u"Ctrl+R"_s));
    QVERIFY(m_form->isRunningCommand());
    QCOMPARE(dialog.shown.size(), 1);

    QProgressDialog *progress = nullptr;
    if (progressShown) {
        QTRY_VERIFY((progress = m_form->findChild<QProgressDialog *>()) && progress->isVisible());
        QVERIFY(progress->isModal());
    } else {
        QVERIFY(!m_form->findChild<QProgressDialog *>());
    }
    // Keys go where the user's keys go: to the dialog once it is up.
    QWindow *keys = progress ? progress->windowHandle() : window;
    if (input == u"a second drop"_s) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(other)});
        QWidget *target = m_form->Text1->viewport();
        const QPoint at(5, 5);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(!enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        QVERIFY(!dropped.isAccepted());
    } else if (input == u"実行"_s) {
        QTest::mouseClick(window, Qt::LeftButton, {},
                          m_form->Command1->mapTo(m_form.get(), m_form->Command1->rect().center()));
    } else if (input == u"typing"_s) {
        QTest::keyClick(keys, Qt::Key_X);
    } else if (input == u"closing the window"_s) {
        m_form->close();
    } else if (input == u"Esc"_s) {
        QTest::keyClick(keys, Qt::Key_Escape);
    } else {
        QTest::keySequence(keys, QKeySequence(input));
    }
    QCoreApplication::processEvents();

    QCOMPARE(m_form->endCount, outcome == u"ended"_s ? 1 : 0);
    QCOMPARE(m_form->isRunningCommand(), outcome != u"cancelled"_s);
    reading.release();
    QVERIFY(m_form->waitForCommand());
    QTRY_VERIFY(!m_form->findChild<QProgressDialog *>());
    QCOMPARE(dialog.shown.size(), 1); // no second dialog
    QCOMPARE(boxText(m_form->Text1),
             outcome == u"cancelled"_s ? u"the old source\r\n"_s : u"the new source\r\n"_s);
    QCOMPARE(boxText(m_form->Text2), u"the result"_s); // 実行 did not run
    QVERIFY(!QFile::exists(saved));
    QCOMPARE(m_form->errors, QStringList());
    if (outcome != u"cancelled"_s) {
        // Nothing typed came in before the load: one step back is the old text.
        m_form->Text1->setFocus();
        QTest::keySequence(m_form->Text1, QKeySequence::Undo);
        QCOMPARE(boxText(m_form->Text1), u"the old source\r\n"_s);
    }

    // The window takes input again, and the focus is where it was.
    if (input == u"closing the window"_s) // in the program, nothing is left
        QVERIFY(showActive(m_form.get()));
    QTRY_COMPARE(QApplication::focusWidget(), m_form->Text1);
    QTest::keySequence(window, QKeySequence(u"Ctrl+S"_s));
    QVERIFY(m_form->waitForCommand());
    QCOMPARE(dialog.shown.size(), 2);
    QCOMPARE(readFile(saved), "<html>\r\nthe result\r\n</html>\r\n"_ba);
}

// A file on a share whose server has stopped answering: the load shows its
// progress, and its キャンセル ends it at once though the read still hangs;
// the window goes on, and a save runs meanwhile. When the share answers,
// what the cancelled load read is dropped.
void tst_FileCommands::readThatHangsLeavesTheWindowAnswering()
{
    // What the tests before left running ends first (a cancelled load reads
    // on to its end, slowly on a busy machine): the count below is this load's.
    QTRY_COMPARE_WITH_TIMEOUT(BackgroundJob::unfinishedWorks(), 0, 60'000);
    QString why;
    const std::unique_ptr<HungShare> share =
        HungShare::mount(m_dir->filePath(u"share"_s), u"hung.txt"_s, &why);
    if (!share)
        QSKIP(qPrintable(why));
    writeFile(share->backing(u"hung.txt"_s), "from the share\r\n"_ba);
    // Should anything wait for the read, the test ends rather than hangs.
    share->answerAfter(60);
    m_form->dialog().answerFile(share->path(u"hung.txt"_s));
    m_form->Text1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), m_form->Text1);
    QTest::keySequence(m_form->windowHandle(), QKeySequence(u"Ctrl+R"_s));
    QVERIFY(m_form->isRunningCommand());

    QProgressDialog *progress = nullptr;
    QTRY_VERIFY((progress = m_form->findChild<QProgressDialog *>()) && progress->isVisible());
    auto *cancel = progress->findChild<QPushButton *>();
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(!m_form->isRunningCommand());
    QVERIFY(!share->watchdogAnswered());
    QCOMPARE(boxText(m_form->Text1), u"the old source\r\n"_s);
    QCOMPARE(m_form->errors, QStringList());
    QCOMPARE(BackgroundJob::unfinishedWorks(), 1); // the read hangs on

    const QString saved = m_dir->filePath(u"saved.htm"_s);
    m_form->dialog().answerFile(saved);
    QTRY_COMPARE(QApplication::focusWidget(), m_form->Text1);
    QTest::keySequence(m_form->windowHandle(), QKeySequence(u"Ctrl+S"_s));
    QVERIFY(m_form->waitForCommand());
    QCOMPARE(readFile(saved), "<html>\r\nthe result\r\n</html>\r\n"_ba);
    QVERIFY(!share->watchdogAnswered());

    share->answer();
    QTRY_COMPARE(BackgroundJob::unfinishedWorks(), 0);
    QTest::qWait(50);
    QCOMPARE(boxText(m_form->Text1), u"the old source\r\n"_s);
    QCOMPARE(m_form->errors, QStringList());
}

// Qt's own open and save dialogs, started on a file of a share that has
// stopped answering, answer at once: they tell the file's type by its name
// (which here says nothing), not by its first bytes.
void tst_FileCommands::fileDialogsReadNoFile()
{
    QString why;
    const std::unique_ptr<HungShare> share =
        HungShare::mount(m_dir->filePath(u"share"_s), u"notes"_s, &why);
    if (!share)
        QSKIP(qPrintable(why));
    writeFile(share->backing(u"notes"_s), "<html><body>a page</body></html>\r\n"_ba);
    const QString notes = share->path(u"notes"_s);
    share->answerAfter(30);
    const QMimeType byName =
        QMimeDatabase().mimeTypeForFile(notes, QMimeDatabase::MatchExtension);

    CommonDialog dialog(m_form.get());
    for (bool save : {false, true}) {
        dialog.Filter = save ? SaveFilter : LoadFilter;
        dialog.FilterIndex = 1;
        dialog.FileName = notes;
        bool answered = false;
        QString type;
        QVERIFY(actOnModalDialog<QFileDialog>(
            [&] { save ? dialog.ShowSave() : dialog.ShowOpen(); },
            [&](QFileDialog *shown) {
                answered = !share->watchdogAnswered();
                auto *model = shown->findChild<QFileSystemModel *>();
                QVERIFY(model);
                QTRY_VERIFY(model->index(notes).isValid());
                QTRY_VERIFY(!model->type(model->index(notes)).isEmpty());
                type = model->type(model->index(notes));
                shown->reject();
            }));
        QVERIFY2(answered, save ? "save" : "open");
        QCOMPARE(type, byName.comment().isEmpty() ? byName.name() : byName.comment());
    }
    QVERIFY(!share->watchdogAnswered());
}

// Ctrl+Z takes back the last load, and nothing before it is kept: however
// often a large file is loaded, the box holds no more than two texts.
void tst_FileCommands::loadKeepsOnlyTheLastReplaceForUndo()
{
    const QString first = writeFile(m_dir->filePath(u"first.txt"_s), "first\r\n"_ba);
    const QString second = writeFile(m_dir->filePath(u"second.txt"_s), "second\r\n"_ba);
    m_form->dialog().answerFile(first);
    load();
    m_form->dialog().answerFile(second);
    load();
    QCOMPARE(boxText(m_form->Text1), u"second\r\n"_s);
    m_form->Text1->setFocus();
    QTest::keySequence(m_form->Text1, QKeySequence::Undo);
    QCOMPARE(boxText(m_form->Text1), u"first\r\n"_s);
    QVERIFY(!m_form->Text1->document()->isUndoAvailable());
    QTest::keySequence(m_form->Text1, QKeySequence::Undo);
    QCOMPARE(boxText(m_form->Text1), u"first\r\n"_s);
    QTest::keySequence(m_form->Text1, QKeySequence::Redo);
    QCOMPARE(boxText(m_form->Text1), u"second\r\n"_s);
}

void tst_FileCommands::pasteHeldToTheLoadLimits_data()
{
    QTest::addColumn<QString>("before"); // the box's text, the cursor at its end
    QTest::addColumn<int>("selected");   // positions selected before the cursor
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("reason"); // empty: pasted

    const auto grouped = [](qsizetype n) {
        return QLocale(QLocale::Japanese).toString(qlonglong(n));
    };
    const QString tooLong =
        u"長すぎる行があります（1 行 %1 文字まで、半角英数字は %2 文字まで）。"_s.arg(
            grouped(MaxLineLength), grouped(2 * MaxLineLength));
    const QString tooMany = u"行が多すぎます（%1 行まで）。"_s.arg(grouped(MaxTextLines));
    const QString tooLongCharacter =
        u"結合文字の多すぎる文字があります（1 文字に %1 個まで）。"_s.arg(
            grouped(MaxClusterLength));
    // In kana; an ASCII character counts half.
    const QString longest(MaxLineLength, u'あ');
    QTest::newRow("a short text") << u"ab"_s << 0 << u"cd"_s << QString();
    QTest::newRow("the longest line") << QString() << 0 << longest << QString();
    QTest::newRow("a line longer") << QString() << 0 << longest + u'a' << tooLong;
    QTest::newRow("the longest line of ASCII")
        << QString() << 0 << QString(2 * MaxLineLength, u'a') << QString();
    QTest::newRow("the line at the cursor made too long")
        << u"x\r\nabc"_s << 0 << longest.first(MaxLineLength - 1) << tooLong;
    QTest::newRow("the line at the cursor as long as it may be")
        << u"x\r\nabc"_s << 1 << longest.first(MaxLineLength - 1) << QString();
    QTest::newRow("a line too long among short ones")
        << u"x"_s << 0 << u"a\r\n"_s + longest + u"a\r\nb"_s << tooLong;
    QTest::newRow("the most lines")
        << QString() << 0 << u"\r\n"_s.repeated(MaxTextLines) << QString();
    QTest::newRow("the most lines after a line")
        << u"x"_s << 0 << u"\r\n"_s.repeated(MaxTextLines) << QString();
    QTest::newRow("a line more") << u"x"_s << 0 << u"\r\n"_s.repeated(MaxTextLines) + u'y'
                                 << tooMany;
    QTest::newRow("lines in place of selected ones")
        << u"a\r\n\r\n\r\n"_s << 3 << u"\n"_s.repeated(MaxTextLines - 1) << QString();
    // A box at the most characters, lines of a thousand with their CR LF: a
    // paste in place of a selection as long as itself keeps it there.
    const QString full = (QString(998, u'a') + u"\r\n"_s).repeated(MaxTextLength / 1000) +
                         QString(MaxTextLength % 1000, u'a');
    QTest::newRow("the most characters, a selection replaced")
        << full << 10 << u"0123456789"_s << QString();
    QTest::newRow("a character more in place of a selection")
        << full << 10 << u"0123456789x"_s
        << u"文字数が多すぎます（%1 文字まで）。"_s.arg(grouped(MaxTextLength));
    // Each is one character that would take the box seconds to lay out.
    QTest::newRow("a with 100,000 marks")
        << QString() << 0 << u'a' + QString(100'000, QChar(0x0301)) << tooLongCharacter;
    QTest::newRow("a man with 10,000 women")
        << QString() << 0 << u"\U0001F468"_s + u"\u200D\U0001F469"_s.repeated(10'000)
        << tooLongCharacter;
    QTest::newRow("a character too long")
        << u"b"_s << 0 << QString(MaxClusterLength, QChar(0x0301)) << tooLongCharacter;
}

// A paste into either box, through Ctrl+V, may bring no more than a load:
// one that would take the box beyond a limit is refused with the load's
// reason, and the box is unchanged.
void tst_FileCommands::pasteHeldToTheLoadLimits()
{
    QFETCH(QString, before);
    QFETCH(int, selected);
    QFETCH(QString, pasted);
    QFETCH(QString, reason);

    for (TextBox *box : {m_form->Text1, m_form->Text2}) {
        m_form->errors.clear();
        setBoxText(box, before);
        box->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), box);
        QTextCursor cursor = box->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, selected);
        box->setTextCursor(cursor);
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keySequence(box, QKeySequence::Paste);
        if (reason.isEmpty()) {
            // As a box with no limits takes it.
            QPlainTextEdit unlimited;
            unlimited.setPlainText(before);
            unlimited.moveCursor(QTextCursor::End);
            for (int i = 0; i < selected; ++i)
                unlimited.moveCursor(QTextCursor::Left, QTextCursor::KeepAnchor);
            unlimited.insertPlainText(pasted);
            QCOMPARE(m_form->errors, QStringList());
            QCOMPARE(boxText(box), boxText(&unlimited));
        } else {
            QCOMPARE(m_form->errors, QStringList{u"貼り付けられませんでした。\n"_s + reason});
            QCOMPARE(boxText(box), before);
        }
    }
}

void tst_FileCommands::shortOfMemoryTellsAndKeepsBothBoxes_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<qint64>("extra");        // bytes the window may take once it is up
    QTest::addColumn<QString>("message");     // in the one message told; empty: none
    QTest::addColumn<QStringList>("changed"); // of the source, the result and the file

    constexpr qint64 MiB = 1024 * 1024;
    const QString loading = u"を読み込めませんでした。 メモリが足りません。"_s;
    // The file is 24 MiB of code page 932: its text takes 48 MiB as it is
    // decoded, its document some more.
    QTest::newRow("loading, short while reading")
        << u"load"_s << 8 * MiB << loading << QStringList();
    QTest::newRow("loading, short while decoding")
        << u"load"_s << 40 * MiB << loading << QStringList();
    QTest::newRow("loading, short for the document")
        << u"load"_s << 110 * MiB << loading << QStringList();
    QTest::newRow("loading with enough")
        << u"load"_s << 2048 * MiB << QString() << QStringList{u"source"_s};
    QTest::newRow("converting, short") << u"convert"_s << 1 * MiB
                                       << u"変換できませんでした。 メモリが足りません。"_s
                                       << QStringList();
    QTest::newRow("converting with enough")
        << u"convert"_s << 2048 * MiB << QString() << QStringList{u"result"_s};
    // The result is 31.7 MB: 63 MB as the box's text copied for the save,
    // and as much again while it is copied.
    const QString saving = u"ファイルを保存できませんでした。 メモリが足りません。"_s;
    QTest::newRow("saving, short") << u"save"_s << 64 * MiB << saving << QStringList();
    QTest::newRow("saving, short with more") << u"save"_s << 128 * MiB << saving << QStringList();
    QTest::newRow("saving with enough")
        << u"save"_s << 256 * MiB << QString() << QStringList{u"file"_s};
    const QString copying = u"コピーできませんでした。 メモリが足りません。"_s;
    QTest::newRow("copying, short") << u"copy"_s << 64 * MiB << copying << QStringList();
    QTest::newRow("copying, short with more") << u"copy"_s << 128 * MiB << copying << QStringList();
    QTest::newRow("copying with enough")
        << u"copy"_s << 2048 * MiB << QString() << QStringList{u"clipboard"_s};
    // Short for the window or for its page, whichever comes first.
    QTest::newRow("the preview, short")
        << u"preview"_s << 32 * MiB << u"メモリが足りません。"_s << QStringList();
    QTest::newRow("the preview, short for the page")
        << u"preview"_s << 100 * MiB << u"メモリが足りません。"_s << QStringList();
    QTest::newRow("the preview with enough")
        << u"preview"_s << 2048 * MiB << u"page: 背景に対して読みにくい文字: 0"_s << QStringList();
    // The page's picture is about 100 MB.
    const QString picture = u"画像を作れませんでした。 メモリが足りません。"_s;
    QTest::newRow("a picture, short") << u"picture"_s << 32 * MiB << picture << QStringList();
    QTest::newRow("a picture with enough")
        << u"picture"_s << 2048 * MiB << QString() << QStringList{u"file"_s};
    QTest::newRow("a picture copied, short")
        << u"copypicture"_s << 32 * MiB << picture << QStringList();
    QTest::newRow("a picture copied with enough")
        << u"copypicture"_s << 2048 * MiB << QString() << QStringList{u"clipboard"_s};
}

// With memory short, each command says so, and both boxes and the file stay
// as they were: the main window in a child process, under a limit that it
// takes once it is up.
void tst_FileCommands::shortOfMemoryTellsAndKeepsBothBoxes()
{
    QFETCH(QString, command);
    QFETCH(qint64, extra);
    QFETCH(QString, message);
    QFETCH(QStringList, changed);
    if (!memoryCanBeLimited())
        QSKIP("AddressSanitizer cannot run under a limit on memory");

    QStringList arguments{command};
    bool withFile = true;
    if (command == u"load"_s) {
        const QByteArray line =
            QStringEncoder("windows-31j")
                .encode(u"ホームページの文字に色のグラデーション"_s.repeated(5) + u"\r\n"_s);
        arguments << writeFile(m_dir->filePath(u"large932.txt"_s),
                               line.repeated(24 * 1024 * 1024 / line.size()));
    } else if (command == u"save"_s) {
        arguments << writeFile(m_dir->filePath(u"result.htm"_s), "the old file\r\n"_ba);
    } else if (command == u"picture"_s) {
        arguments << writeFile(m_dir->filePath(u"page.png"_s), "the old picture"_ba);
    } else {
        withFile = false;
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(SHORT_OF_MEMORY_PROGRAM), arguments << QString::number(extra));
    QVERIFY(child.waitForFinished(300'000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QStringList told =
        QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);

    QStringList expected;
    for (const QString &what : QStringList{u"source"_s, u"result"_s, u"file"_s}) {
        if (what != u"file"_s || withFile)
            expected << what + (changed.contains(what) ? u" changed"_s : u" kept"_s);
    }
    if (command.startsWith(u"copy"_s))
        expected << (changed.contains(u"clipboard"_s) ? u"clipboard has it"_s
                                                      : u"clipboard has it not"_s);
    QCOMPARE(told.mid(told.size() - expected.size()), expected);
    if (message.isEmpty()) {
        QCOMPARE(told.size(), expected.size());
    } else {
        QCOMPARE(told.size(), expected.size() + 1);
        QVERIFY2(told.first().contains(message), qPrintable(told.first()));
    }
}

void tst_FileCommands::save_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("abc, 22 bytes") << u"abc"_s << "<html>\r\nabc\r\n</html>\r\n"_ba;
    QTest::newRow("several lines")
        << u"<font color=\"#FF0000\">a</font><br>\r\nb"_s
        << "<html>\r\n<font color=\"#FF0000\">a</font><br>\r\nb\r\n</html>\r\n"_ba;
    // Only the empty text is not saved.
    QTest::newRow("a line break") << u"\r\n"_s << "<html>\r\n\r\n\r\n</html>\r\n"_ba;
    QTest::newRow("a blank") << u" "_s << "<html>\r\n \r\n</html>\r\n"_ba;
}

void tst_FileCommands::save()
{
    QFETCH(QString, result);
    QFETCH(QByteArray, bytes);
    FakeCommonDialog &dialog = m_form->dialog();
    dialog.FileName = m_dir->filePath(u"earlier.txt"_s);
    setBoxText(m_form->Text2, result);
    // No default extension: the name is used as the dialog gives it.
    const QString file = m_dir->filePath(u"result"_s);
    dialog.answerFile(file);

    saveAs();
    QCOMPARE(dialog.kinds(), QList{FakeCommonDialog::Kind::Save});
    QCOMPARE(dialog.shown.at(0).question(),
             (CommonDialog::FileQuestion{SaveFilter, 3, QString(), QString(),
                                         u"名前をつけて保存"_s}));
    QCOMPARE(readFile(file), bytes);
    QCOMPARE(m_form->errors, QStringList());
    QCOMPARE(boxText(m_form->Text2), result);
    QCOMPARE(boxText(m_form->Text1), u"the old source\r\n"_s);
    QCOMPARE(dialog.FileName, file);

    // The open dialog starts on the saved file, the save dialog again empty.
    dialog.answerCancel();
    load();
    dialog.answerCancel();
    saveAs();
    QCOMPARE(dialog.shown.size(), 3);
    QCOMPARE(dialog.shown.at(1).FileName, file);
    QCOMPARE(dialog.shown.at(2).FileName, QString());
}

void tst_FileCommands::saveInEveryForm_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<bool>("declare");
    QTest::addColumn<QString>("name");  // as the dialog answers
    QTest::addColumn<QString>("saved"); // the file written
    QTest::addColumn<QByteArray>("bytes");

    const int utf8 = int(SaveEncoding::Utf8);
    const int sjis = int(SaveEncoding::ShiftJis);
    const QByteArray font = "<font color=#000000>\xE6\x97\xA5</font><font color=#FFFFFF>"
                            "\xF0\x9F\x98\x80</font>";
    QTest::newRow("font, as designed") << int(OutputForm::FontTags) << utf8 << false << u"r"_s
                                       << u"r"_s << "<html>\r\n" + font + "\r\n</html>\r\n";
    QTest::newRow("font, declared UTF-8")
        << int(OutputForm::FontTags) << utf8 << true << u"r.htm"_s << u"r.htm"_s
        << "<html>\r\n<meta charset=\"UTF-8\">\r\n" + font + "\r\n</html>\r\n";
    QTest::newRow("span, Shift_JIS declared")
        << int(OutputForm::SpanStyles) << sjis << true << u"r"_s << u"r"_s
        << "<html>\r\n<meta charset=\"Shift_JIS\">\r\n<span style=\"color:#000000\">\x93\xFA"
           "</span><span style=\"color:#FFFFFF\">&#128512;</span>\r\n</html>\r\n"_ba;
    QTest::newRow("bbcode, .txt added")
        << int(OutputForm::BBCode) << sjis << true << u"post"_s << u"post.txt"_s
        << "[color=#000000]\xE6\x97\xA5[/color][color=#FFFFFF]\xF0\x9F\x98\x80[/color]"_ba;
    QTest::newRow("mfm, its own extension kept")
        << int(OutputForm::Mfm) << utf8 << false << u"note.mfm"_s << u"note.mfm"_s
        << "$[fg.color=000000 \xE6\x97\xA5]$[fg.color=FFFFFF \xF0\x9F\x98\x80]"_ba;
}

// 名前をつけて保存 in each form: the HTML forms framed as designed, in the
// code page chosen; BBCode and MFM as UTF-8 text, offered and named .txt.
void tst_FileCommands::saveInEveryForm()
{
    QFETCH(int, form);
    QFETCH(int, encoding);
    QFETCH(bool, declare);
    QFETCH(QString, name);
    QFETCH(QString, saved);
    QFETCH(QByteArray, bytes);

    m_state->Format.Form = OutputForm(form);
    m_state->Format.Encoding = SaveEncoding(encoding);
    m_state->Format.DeclareEncoding = declare;
    setBoxText(m_form->Text1, u"日😀"_s);
    QTest::mouseClick(m_form->Command1, Qt::LeftButton);
    FakeCommonDialog &dialog = m_form->dialog();
    dialog.answerFile(m_dir->filePath(name));

    saveAs();
    QCOMPARE(dialog.kinds(), QList{FakeCommonDialog::Kind::Save});
    const bool html = isHtmlForm(OutputForm(form));
    QCOMPARE(dialog.shown.at(0).question(),
             (CommonDialog::FileQuestion{html ? SaveFilter : LoadFilter, html ? 3 : 2, QString(),
                                         html ? QString() : u"txt"_s, u"名前をつけて保存"_s}));
    QCOMPARE(m_form->errors, QStringList());
    QCOMPARE(dialog.FileName, m_dir->filePath(saved));
    QCOMPARE(readFile(m_dir->filePath(saved)), bytes);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{saved});
}

// The save follows the form of the text in the box, the one of the last
// 実行, not one chosen since; the code page chosen since applies, since it
// changes the file and not the text. Each save sets the extension anew.
void tst_FileCommands::saveFollowsTheFormOfTheText()
{
    FakeCommonDialog &dialog = m_form->dialog();
    setBoxText(m_form->Text1, u"日"_s);
    m_state->Format.Form = OutputForm::BBCode;
    QTest::mouseClick(m_form->Command1, Qt::LeftButton);
    m_state->Format = SaveFormat{};
    m_state->Format.Encoding = SaveEncoding::ShiftJis;
    dialog.answerFile(m_dir->filePath(u"first"_s));
    saveAs();
    QCOMPARE(readFile(m_dir->filePath(u"first.txt"_s)), "[color=#000000]\xE6\x97\xA5[/color]"_ba);

    QTest::mouseClick(m_form->Command1, Qt::LeftButton);
    dialog.answerFile(m_dir->filePath(u"second"_s));
    saveAs();
    QCOMPARE(dialog.shown.size(), 2);
    QCOMPARE(dialog.shown.at(1).DefaultExt, QString());
    QCOMPARE(readFile(m_dir->filePath(u"second"_s)),
             "<html>\r\n<font color=#000000>\x93\xFA</font>\r\n</html>\r\n"_ba);
    QCOMPARE(m_form->errors, QStringList());
}

void tst_FileCommands::undoBringsBackTheFormOfTheText_data()
{
    QTest::addColumn<OutputForm>("first");
    QTest::addColumn<OutputForm>("second");

    const std::pair<OutputForm, const char *> forms[] = {{OutputForm::FontTags, "font"},
                                                         {OutputForm::SpanStyles, "span"},
                                                         {OutputForm::BBCode, "bbcode"},
                                                         {OutputForm::Mfm, "mfm"}};
    for (const auto &[first, firstName] : forms) {
        for (const auto &[second, secondName] : forms) {
            if (first != second)
                QTest::addRow("%s, then %s", firstName, secondName) << first << second;
        }
    }
}

// 実行 in one form, then in another, then Ctrl+Z and Ctrl+Y in the result
// box: each text comes back with its form, and the save, the copy, the
// preview and the text's colour follow the text, not the setting.
void tst_FileCommands::undoBringsBackTheFormOfTheText()
{
    QFETCH(OutputForm, first);
    QFETCH(OutputForm, second);

    FakeCommonDialog &dialog = m_form->dialog();
    setBoxText(m_form->Text1, u"赤\u00A0青"_s);
    auto convertIn = [this](OutputForm form) {
        m_state->Format = SaveFormat{};
        m_state->Format.Form = form;
        m_state->Format.EscapeMarks = escapesByDefault(form);
        QTest::mouseClick(m_form->Command1, Qt::LeftButton);
        return boxText(m_form->Text2);
    };
    const QString firstMarkup = convertIn(first);
    const QString secondMarkup = convertIn(second);
    QVERIFY(firstMarkup != secondMarkup);

    int saves = 0;
    auto checkText = [&](const QString &markup, OutputForm form) {
        QCOMPARE(boxText(m_form->Text2), markup);
        QCOMPARE(m_form->Text2->palette().color(QPalette::Text), QColor(Qt::black));
        // The save: framed and offered as HTML, or the text alone as .txt.
        const QString name = m_dir->filePath(u"saved%1"_s.arg(++saves));
        dialog.answerFile(name);
        saveAs();
        const bool html = isHtmlForm(form);
        QCOMPARE(dialog.shown.back().DefaultExt, html ? QString() : u"txt"_s);
        QCOMPARE(dialog.shown.back().FilterIndex, html ? 3 : 2);
        const QByteArray bytes = markup.toUtf8();
        QCOMPARE(readFile(html ? name : name + u".txt"_s),
                 html ? "<html>\r\n"_ba + bytes + "\r\n</html>\r\n"_ba : bytes);
        // The copy: the markup, and beside it its HTML in its own form.
        m_form->Text2->setFocus();
        m_form->Text2->selectAll();
        QTest::keySequence(m_form->Text2, QKeySequence::Copy);
        const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
        QVERIFY(copied);
        QCOMPARE(copied->text(), markup);
        QCOMPARE(copied->html(), clipboardHtml(markup, form));
    };
    checkText(secondMarkup, second);
    m_form->Text2->setFocus();
    QTest::keySequence(m_form->Text2, QKeySequence::Undo);
    checkText(firstMarkup, first);
    QTest::keySequence(m_form->Text2, QKeySequence::Redo);
    checkText(secondMarkup, second);
    QCOMPARE(m_form->errors, QStringList());
}

void tst_FileCommands::cancelledSaveWritesNothing()
{
    m_form->dialog().answerCancel();
    saveAs();
    QCOMPARE(m_form->dialog().shown.size(), 1);
    QCOMPARE(m_form->dialog().unanswered, 0);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(m_form->errors, QStringList());
}

void tst_FileCommands::emptyResultShowsNoDialog()
{
    setBoxText(m_form->Text2, QString());
    const QString earlier = m_dir->filePath(u"earlier.htm"_s);
    m_form->dialog().FileName = earlier;
    m_form->dialog().answerFile(m_dir->filePath(u"result.htm"_s));

    saveAs();
    QCOMPARE(m_form->dialog().shown.size(), 0);
    QVERIFY(m_form->dialog().hasAnswers());
    QCOMPARE(m_form->dialog().FileName, earlier);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(m_form->errors, QStringList());
}

void tst_FileCommands::failedSaveChangesNothingAndSaysWhy()
{
    const QString file = m_dir->filePath(u"absent/result.htm"_s);
    m_form->dialog().answerFile(file);

    saveAs();
    QCOMPARE(m_form->errors.size(), 1);
    const QString error = m_form->errors.at(0);
    QVERIFY2(error.contains(QDir::toNativeSeparators(file)), qPrintable(error));
    QVERIFY2(error.contains(u"フォルダーが見つかりません。"_s), qPrintable(error));
    QCOMPARE(boxText(m_form->Text1), u"the old source\r\n"_s);
    QCOMPARE(boxText(m_form->Text2), u"the result"_s);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void tst_FileCommands::failureShowsAWarningBox()
{
    m_form->realErrorBoxes = true;
    const QString file = m_dir->filePath(u"absent.txt"_s);
    m_form->dialog().answerFile(file);

    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget *parent = nullptr;
    QVERIFY(actOnModalDialog<QMessageBox>([&] { load(); },
                                          [&](QMessageBox *box) {
                                              text = box->text();
                                              icon = box->icon();
                                              parent = box->parentWidget();
                                              box->button(QMessageBox::Ok)->click();
                                          }));
    QCOMPARE(icon, QMessageBox::Warning);
    QCOMPARE(parent, m_form.get());
    // The message as the command made it, but for the invisible marks that
    // tell the box where the path may break.
    text.remove(QChar(0x200B)).remove(QChar(0x2060));
    QCOMPARE(text, m_form->errors.value(0));
    QVERIFY2(text.contains(QDir::toNativeSeparators(file)), qPrintable(text));
    QCOMPARE(boxText(m_form->Text1), u"the old source\r\n"_s);
}

// Where lines of text start when it is wrapped at word boundaries to width in
// font, as a word-wrapping label lays out its text.
static QList<qsizetype> lineStarts(QString text, const QFont &font, int width)
{
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, font);
    QList<qsizetype> starts;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        starts << line.textStart();
    }
    layout.endLayout();
    return starts;
}

// A long path breaks into lines after its separators, never inside a name:
// not at the hyphens of "the-pages", not between the kana of "ホームページ".
void tst_FileCommands::warningBreaksPathsAtSeparatorsOnly()
{
    m_form->realErrorBoxes = true;
    const QString folder = m_dir->filePath(
        u"ホームページの素材/very-long-folder-name-for-the-pages/another-deep-folder"_s);
    m_form->dialog().answerFile(folder + u"/the-source-text-file.txt"_s);

    QString text;
    QFont font;
    int width = 0;
    QVERIFY(actOnModalDialog<QMessageBox>([&] { load(); },
                                          [&](QMessageBox *box) {
                                              const auto *label =
                                                  box->findChild<QLabel *>(u"qt_msgbox_label"_s);
                                              if (label && label->wordWrap()) {
                                                  text = label->text();
                                                  font = label->font();
                                                  width = label->contentsRect().width();
                                              }
                                              box->button(QMessageBox::Ok)->click();
                                          }));
    QVERIFY(!text.isEmpty());

    const qsizetype open = text.indexOf(u'「');
    const qsizetype close = text.indexOf(u'」');
    int insidePath = 0;
    for (qsizetype start : lineStarts(text, font, width)) {
        if (start <= open + 1 || start > close)
            continue;
        ++insidePath;
        QVERIFY2(text.at(start - 1) == QChar(0x200B) && text.at(start - 2) == u'/',
                 qPrintable(text.mid(start - 8, 16)));
    }
    QVERIFY(insidePath >= 2); // the path is long enough to need them
}

// Qt's character finder ends a character inside an emoji's surrogate pair
// after a Hindi word; the marks that keep a path together must not go there.
void tst_FileCommands::warningKeepsEveryCharacterOfAPathWhole()
{
    m_form->realErrorBoxes = true;
    const QString missing =
        m_dir->filePath(u"हिन्दी😀/नमस्ते👍🏽.txt"_s);
    m_form->dialog().answerFile(missing);

    QString text;
    QVERIFY(actOnModalDialog<QMessageBox>([&] { load(); },
                                          [&](QMessageBox *box) {
                                              text = box->text();
                                              box->button(QMessageBox::Ok)->click();
                                          }));
    QVERIFY(!text.isEmpty());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate())
            QVERIFY2(i + 1 < text.size() && text.at(i + 1).isLowSurrogate(), qPrintable(text));
        if (text.at(i).isLowSurrogate())
            QVERIFY2(i > 0 && text.at(i - 1).isHighSurrogate(), qPrintable(text));
    }
    // Nothing but the marks is added to the path.
    QString shown = text;
    shown.remove(QChar(0x200B)).remove(QChar(0x2060));
    QVERIFY2(shown.contains(QDir::toNativeSeparators(missing)), qPrintable(text));
}

void tst_FileCommands::loadIsOneUndoStep()
{
    const QString file = writeFile(m_dir->filePath(u"source.txt"_s), "loaded\r\n"_ba);
    m_form->Text1->setFocus();
    QTest::keyClicks(m_form->Text1, u"typed "_s);
    const QString before = boxText(m_form->Text1);
    m_form->dialog().answerFile(file);
    load();
    QCOMPARE(boxText(m_form->Text1), u"loaded\r\n"_s);
    QTest::keySequence(m_form->Text1, QKeySequence::Undo);
    QCOMPARE(boxText(m_form->Text1), before);
    QTest::keySequence(m_form->Text1, QKeySequence::Redo);
    QCOMPARE(boxText(m_form->Text1), u"loaded\r\n"_s);
}

void tst_FileCommands::reopen(char key)
{
    m_form->activateWindow();
    m_form->Text1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), m_form->Text1);
    QTest::keyClick(m_form.get(), Qt::Key_F, Qt::AltModifier);
    QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget *>(m_form->FileMenu));
    QTest::keyClick(m_form->FileMenu, Qt::Key_E);
    QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget *>(m_form->FileReopen));
    QTest::keyClick(m_form->FileReopen, Qt::Key(key));
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QVERIFY(m_form->waitForCommand());
    // The menus grab the keyboard of the X server, which the suite's other
    // programs share: once they close, the input focus may be another's.
    m_form->activateWindow();
    QTRY_VERIFY(m_form->isActiveWindow());
}

QString tst_FileCommands::checkedEncoding() const
{
    QAction *checked = m_form->FileReopenEncodings->checkedAction();
    return checked ? checked->text() : QString();
}

// 文字コードを指定して開き直す reads the last file loaded again, in the
// encoding chosen or found out anew, one step for Ctrl+Z; the encoding the
// text is read in is the item checked.
void tst_FileCommands::reopenReadsTheFileInTheEncodingChosen()
{
    QVERIFY(!m_form->FileReopen->isEnabled()); // no file yet
    const QString eucJp = writeFile(m_dir->filePath(u"euc.txt"_s), "\xC2\xBF\xCA\xAC"_ba);
    m_form->dialog().answerFile(eucJp);
    load();
    QCOMPARE(boxText(m_form->Text1), u"多分\r\n"_s);
    QVERIFY(m_form->FileReopen->isEnabled());
    QCOMPARE(checkedEncoding(), u"EUC-JP(&E)"_s);

    reopen('S');
    QCOMPARE(boxText(m_form->Text1), u"ﾂｿﾊｬ\r\n"_s);
    QCOMPARE(checkedEncoding(), u"Shift_JIS（コードページ 932）(&S)"_s);
    QCOMPARE(m_form->dialog().shown.size(), 1); // no dialog: the same file
    QTest::keySequence(m_form->Text1, QKeySequence::Undo);
    QCOMPARE(boxText(m_form->Text1), u"多分\r\n"_s);
    QTest::keySequence(m_form->Text1, QKeySequence::Redo);
    QCOMPARE(boxText(m_form->Text1), u"ﾂｿﾊｬ\r\n"_s);

    reopen('U');
    QCOMPARE(boxText(m_form->Text1), u"¿ʬ\r\n"_s);
    QCOMPARE(checkedEncoding(), u"UTF-8(&U)"_s);
    // Slow enough for its progress to show, and read again after it.
    m_form->whileReading = [] { QThread::msleep(600); };
    reopen('A');
    m_form->whileReading = {};
    QCOMPARE(boxText(m_form->Text1), u"多分\r\n"_s);
    QCOMPARE(checkedEncoding(), u"EUC-JP(&E)"_s);
    reopen('J');
    QCOMPARE(boxText(m_form->Text1), u"\uFFFD\r\n"_s);
    QCOMPARE(checkedEncoding(), u"ISO-2022-JP(&J)"_s);
    QCOMPARE(m_form->errors, QStringList());

    // UTF-16 without a mark and without ASCII cannot be told: the load is
    // refused, nothing is checked, and UTF-16 chosen reads it.
    QByteArray utf16;
    for (QChar c : u"日本語"_s)
        utf16 += char(c.unicode() & 0xFF) + QByteArray(1, char(c.unicode() >> 8));
    utf16 += "\0\0"_ba; // and a NUL, which no narrow text holds
    const QString unmarked = writeFile(m_dir->filePath(u"utf16.txt"_s), utf16);
    m_form->dialog().answerFile(unmarked);
    load();
    QCOMPARE(m_form->errors.size(), 1);
    QVERIFY2(m_form->errors.at(0).contains(u"NUL"_s), qPrintable(m_form->errors.at(0)));
    QCOMPARE(boxText(m_form->Text1), u"\uFFFD\r\n"_s);
    QVERIFY(m_form->FileReopen->isEnabled());
    QCOMPARE(checkedEncoding(), QString());
    reopen('L');
    QCOMPARE(boxText(m_form->Text1), u"日本語\0\r\n"_s);
    QCOMPARE(checkedEncoding(), u"UTF-16LE(&L)"_s);

    // A file gone since: the load says why, and the text and the item stay.
    QVERIFY(QFile::remove(unmarked));
    reopen('B');
    QCOMPARE(m_form->errors.size(), 2);
    QVERIFY2(m_form->errors.at(1).contains(u"ファイルが見つかりません。"_s),
             qPrintable(m_form->errors.at(1)));
    QCOMPARE(boxText(m_form->Text1), u"日本語\0\r\n"_s);
    QCOMPARE(checkedEncoding(), u"UTF-16LE(&L)"_s);
}

void tst_FileCommands::droppedFileLoadsAsLoadDoes_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty with size: a file of that many bytes
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("name");

    QTest::newRow("code page 932")
        << "\x82\xA0\x82\xA2\r\n\x82\xA4"_ba << qint64(0) << u"sjis.txt"_s;
    QTest::newRow("UTF-8, lines in CR") << "あ\rい"_ba << qint64(0) << u"utf8.txt"_s;
    QTest::newRow("empty") << ""_ba << qint64(0) << u"empty.txt"_s;
    QTest::newRow("over the limit") << QByteArray() << MaxSourceFileSize + 1 << u"large.txt"_s;
    QTest::newRow("missing") << QByteArray() << qint64(-1) << u"absent.txt"_s;
    QTest::newRow("a folder") << QByteArray() << qint64(-2) << u"folder"_s;
}

// The same text, or the same message, as 読み込み gives for the same file.
void tst_FileCommands::droppedFileLoadsAsLoadDoes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, size);
    QFETCH(QString, name);

    const QString file = m_dir->filePath(name);
    if (size == -2) {
        QVERIFY(QDir(m_dir->path()).mkdir(name));
    } else if (size > 0) {
        QFile large(file); // sparse: no need to write it
        QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(size));
    } else if (size == 0) {
        writeFile(file, bytes);
    }

    m_form->dialog().answerFile(file);
    load();
    const QString loaded = boxText(m_form->Text1);
    const QStringList loadErrors = m_form->errors;
    QCOMPARE(loadErrors.size(), size < 0 || size > MaxSourceFileSize ? 1 : 0);

    setBoxText(m_form->Text1, u"the old source\r\n"_s);
    m_form->errors.clear();
    m_form->dialog().FileName.clear();
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(file)});
    data->setText(QUrl::fromLocalFile(file).toString()); // file managers offer it as text too
    drop(data);
    QTRY_COMPARE(m_form->errors, loadErrors);
    QTRY_COMPARE(boxText(m_form->Text1), loaded);
    QVERIFY(!boxText(m_form->Text1).contains(u"file:"_s));
    // As if chosen: the next open dialog starts on it.
    QCOMPARE(m_form->dialog().FileName, file);
    QCOMPARE(m_form->dialog().shown.size(), 1); // the drop showed no dialog
    QCOMPARE(boxText(m_form->Text2), u"the result"_s);
}

// A file manager writes a name's bytes that are not UTF-8 as %XX in the
// address it drops (here the bytes 93 FA of a name in code page 932 and a
// stray FF); the file loads under that name, the save writes it, and a
// message shows such a byte as U+FFFD.
void tst_FileCommands::nameThatIsNotUtf8LoadsAndSavesUnderItself()
{
    const QByteArray folder = QFile::encodeName(m_dir->path());
    const QByteArray name = folder + "/page\x93\xFA\xFF.txt";
    QVERIFY(QFile::encodeName(QFile::decodeName(name)) != name); // what Qt alone would lose
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    // Qt lists no such name, so its temporary folder cannot remove it.
    const auto removed = qScopeGuard([&name] { ::unlink(name.constData()); });
    QCOMPARE(::write(fd, "loaded", 6), 6);
    ::close(fd);

    auto *data = new QMimeData;
    data->setUrls({QUrl::fromEncoded("file://" + name.toPercentEncoding("/"))});
    drop(data);
    QTRY_COMPARE(boxText(m_form->Text1), u"loaded\r\n"_s);
    QCOMPARE(m_form->errors, QStringList());

    // Saved over it, under its own name, with no other name made beside it.
    setBoxText(m_form->Text2, u"abc"_s);
    m_form->dialog().answerFile(m_form->dialog().FileName);
    saveAs();
    QCOMPARE(m_form->errors, QStringList());
    QFile saved;
    const int savedFd = ::open(name.constData(), O_RDONLY);
    QVERIFY(savedFd >= 0);
    QVERIFY(saved.open(savedFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    QCOMPARE(saved.readAll(), "<html>\r\nabc\r\n</html>\r\n"_ba);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList()); // Qt itself lists no name that is not UTF-8

    // A missing one: the message names it readably.
    auto *missing = new QMimeData;
    missing->setUrls(
        {QUrl::fromEncoded("file://" + (folder + "/gone\xFF.txt").toPercentEncoding("/"))});
    drop(missing);
    QTRY_COMPARE(m_form->errors.size(), 1);
    const QString shown = QDir::toNativeSeparators(m_dir->path()) + u"/gone\uFFFD.txt"_s;
    QVERIFY2(
        m_form->errors.first().contains(u"ファイル「%1」を読み込めませんでした。"_s.arg(shown)),
        qPrintable(m_form->errors.first()));
}

void tst_FileCommands::droppedTextIsInserted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QUrl>>("urls");

    QTest::newRow("text") << u"dropped"_s << QList<QUrl>();
    QTest::newRow("a web address")
        << u"https://example.org/a.txt"_s << QList<QUrl>{QUrl(u"https://example.org/a.txt"_s)};
}

void tst_FileCommands::droppedTextIsInserted()
{
    QFETCH(QString, text);
    QFETCH(QList<QUrl>, urls);

    auto *data = new QMimeData;
    if (!urls.isEmpty())
        data->setUrls(urls);
    data->setText(text);
    // At the start of the box's first line.
    drop(data, m_form->Text1->cursorRect(QTextCursor(m_form->Text1->document())).center());
    QCOMPARE(boxText(m_form->Text1), text + u"the old source\r\n"_s);
    QCOMPARE(m_form->dialog().shown.size(), 0);
    QCOMPARE(m_form->errors, QStringList());
    // Dropped text is one step too.
    m_form->Text1->setFocus();
    QTest::keySequence(m_form->Text1, QKeySequence::Undo);
    QCOMPARE(boxText(m_form->Text1), u"the old source\r\n"_s);
}

QUORVANE_GUI_TEST_MAIN(tst_FileCommands)
// The design's "All Files" is "*.*", which on Linux would miss every name
// without a dot; in Qt's own open dialog it lists them.
void tst_FileCommands::allFilesListsNamesWithoutADot()
{
    const QString readme = writeFile(m_dir->filePath(u"README"_s), "a\r\n"_ba);
    CommonDialog dialog(m_form.get());
    dialog.Filter = LoadFilter;
    dialog.FilterIndex = 1;
    dialog.FileName = m_dir->filePath(u"other.txt"_s);
    bool listed = false;
    QVERIFY(actOnModalDialog<QFileDialog>([&] { dialog.ShowOpen(); },
                                          [&](QFileDialog *shown) {
                                              auto *model = shown->findChild<QFileSystemModel *>();
                                              QVERIFY(model);
                                              QTRY_VERIFY(model->index(readme).isValid() &&
                                                          (model->flags(model->index(readme)) &
                                                           Qt::ItemIsEnabled));
                                              listed = true;
                                              shown->reject();
                                          }));
    QVERIFY(listed);
}

// Qt's own open dialog opens wide enough for its columns: each one as
// wide as its heading and the texts of its rows, all of them in the view,
// and a folder's type in Japanese.
void tst_FileCommands::qtsOwnFileDialogShowsItsColumnsInJapanese()
{
    QVERIFY(QDir(m_dir->path()).mkdir(u"ホームページの素材"_s));
    writeFile(m_dir->filePath(u"テキスト.txt"_s), "a\r\n"_ba);
    writeFile(m_dir->filePath(u"index.html"_s), "<html></html>\r\n"_ba);
    CommonDialog dialog(m_form.get());
    dialog.Filter = LoadFilter;
    dialog.FilterIndex = 1;
    dialog.FileName = m_dir->filePath(u"index.html"_s);
    bool seen = false;
    QVERIFY(actOnModalDialog<QFileDialog>([&] { dialog.ShowOpen(); }, [&](QFileDialog *shown) {
        auto *model = shown->findChild<QFileSystemModel *>();
        auto *view = shown->findChild<QTreeView *>(u"treeView"_s);
        QVERIFY(model && view);
        const QModelIndex folder = model->index(m_dir->filePath(u"ホームページの素材"_s));
        QTRY_VERIFY(folder.isValid() && model->rowCount(folder.parent()) == 3);
        QCOMPARE(model->type(folder), u"フォルダ"_s);
        const QAbstractItemView *rows = view;
        QHeaderView *header = view->header();
        // Once the dialog has read the folder and the types of its files.
        QString short_;
        auto columnsShow = [&] {
            short_.clear();
            if (header->length() > view->viewport()->width())
                short_ = u"%1 of %2"_s.arg(header->length()).arg(view->viewport()->width());
            for (int column = 0; column < header->count(); ++column) {
                const int needs =
                    std::max(header->sectionSizeHint(column), rows->sizeHintForColumn(column));
                if (header->isSectionHidden(column) || header->sectionSize(column) < needs)
                    short_ += u" column %1: %2, needs %3"_s.arg(column)
                                  .arg(header->sectionSize(column))
                                  .arg(needs);
            }
            return short_.isEmpty();
        };
        QTRY_VERIFY2(columnsShow(), qPrintable(short_));
        QVERIFY(shown->screen()->availableGeometry().contains(shown->frameGeometry()));
        seen = true;
        shown->reject();
    }));
    QVERIFY(seen);
}

#include "tst_filecommands.moc"
