#include "fixturefiles.h"
#include "modaldialog.h"
#include "testform1.h"
#include "ui/appstate.h"
#include "ui/boxtext.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The load and save commands of the main window, driven by their shortcuts
// and answered by the dialog double.
class tst_FileCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadReplacesTheSourceOnly();
    void cancelledLoadChangesNothing();
    void failedLoadKeepsTheSourceAndSaysWhy_data();
    void failedLoadKeepsTheSourceAndSaysWhy();
    void save_data();
    void save();
    void cancelledSaveWritesNothing();
    void emptyResultShowsNoDialog();
    void failedSaveChangesNothingAndSaysWhy();
    void failureShowsAWarningBox();
    void loadIsOneUndoStep();

private:
    void load() { run(m_form->FileRead, QKeySequence(u"Ctrl+R"_s)); }
    void saveAs() { run(m_form->FileSave, QKeySequence(u"Ctrl+S"_s)); }
    void run(QAction *command, const QKeySequence &keys);
    static QList<qint16> values(const AppState &state);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<TestForm1> m_form;
};

const QString LoadFilter = u"All Files (*.*)|*.*|Text Files (*.txt)|*.txt"_s;
const QString SaveFilter =
    u"All Files (*.*)|*.*|Text Files (*.txt)|*.txt|HTML files (*.htm)|*.htm"_s;

void tst_FileCommands::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_state = std::make_unique<AppState>();
    m_form = std::make_unique<TestForm1>(*m_state);
    QVERIFY(showActive(m_form.get()));
    setBoxText(m_form->Text1, u"the old source\r\n"_s);
    setBoxText(m_form->Text2, u"the result"_s);
}

void tst_FileCommands::cleanup()
{
    m_form.reset();
    m_state.reset();
    m_dir.reset();
}

void tst_FileCommands::run(QAction *command, const QKeySequence &keys)
{
    QVERIFY(command->isEnabled());
    m_form->Text1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), m_form->Text1);
    QTest::keySequence(m_form->Text1, keys);
}

QList<qint16> tst_FileCommands::values(const AppState &s)
{
    return {s.Color1Red,   s.Color1Green,     s.Color1Blue, s.Color2Red,
            s.Color2Green, s.Color2Blue,      s.FoldBack,   s.StepCount,
            s.PerLine,     s.SecretDirection, s.SecretCount};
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
    QCOMPARE(dialog.shown.size(), 1);
    const FakeCommonDialog::Shown &shown = dialog.shown.at(0);
    QCOMPARE(shown.kind, FakeCommonDialog::Kind::Open);
    QCOMPARE(shown.Filter, LoadFilter);
    QCOMPARE(shown.FilterIndex, 2);
    QCOMPARE(shown.FileName, earlier); // the open dialog starts on the last path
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
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << u"absent.txt"_s << u"ファイルが見つかりません。"_s;
    QTest::newRow("folder") << u"."_s << u"フォルダーです。"_s;
}

void tst_FileCommands::failedLoadKeepsTheSourceAndSaysWhy()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    const QString file = m_dir->filePath(name);
    m_form->dialog().answerFile(file);

    load();
    QCOMPARE(m_form->errors.size(), 1);
    const QString error = m_form->errors.at(0);
    QVERIFY2(error.contains(QDir::toNativeSeparators(file)), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(boxText(m_form->Text1), u"the old source\r\n"_s);
    QCOMPARE(boxText(m_form->Text2), u"the result"_s);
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
    QCOMPARE(dialog.shown.size(), 1);
    const FakeCommonDialog::Shown &shown = dialog.shown.at(0);
    QCOMPARE(shown.kind, FakeCommonDialog::Kind::Save);
    QCOMPARE(shown.Filter, SaveFilter);
    QCOMPARE(shown.FilterIndex, 3);
    QCOMPARE(shown.FileName, QString());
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
    QCOMPARE(text, m_form->errors.value(0));
    QVERIFY2(text.contains(QDir::toNativeSeparators(file)), qPrintable(text));
    QCOMPARE(boxText(m_form->Text1), u"the old source\r\n"_s);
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

QTEST_MAIN(tst_FileCommands)
#include "tst_filecommands.moc"
