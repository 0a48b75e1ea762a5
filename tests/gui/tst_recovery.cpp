#include "files/savefile.h"
#include "files/sourcefile.h"
#include "fixturefiles.h"
#include "guitest.h"
#include "modaldialog.h"
#include "savetrace.h"
#include "testform1.h"
#include "ui/boxtext.h"
#include "ui/textbox.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// The main window after a save that was killed part-way over a file with a
// second link (written in place), the kill made for real in a traced child:
// 読み込み of that file says that a copy of its old content is beside it,
// names it and offers to load it instead; the file itself, refused for what
// the kill left in it, is told as an interrupted save; 名前をつけて保存 of the
// name keeps the copy and says where it is.
class tst_Recovery : public MainWindowTest
{
    Q_OBJECT

private slots:
    void loadOffersTheCopy_data();
    void loadOffersTheCopy();
    void damagedFileReadInAnEncoding();
    void saveOfTheNameKeepsTheCopy();
    void questionIsARealBox_data();
    void questionIsARealBox();
    void noQuestionWithoutACopy();

private:
    // The file and its second link, and a save of fresh over them killed
    // where the stage says; the old content is then whole in the copy beside.
    void killSave(const QString &stage, const QByteArray &fresh);
    void load(const QString &file);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
    QString m_copy;
};

namespace {

// Lines of text, with line breaks the loader ends with CR LF.
QByteArray lines(const char *word, int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += word + QByteArray::number(i) + '\n';
    return text;
}

QString crlf(const QByteArray &text)
{
    return QString::fromUtf8(text).replace(u"\n"_s, u"\r\n"_s);
}

const QByteArray Old = lines("old line ", 200);
// Longer than the old content: cut short once its room is reserved, the
// file ends in a run of NUL bytes, in one line longer than is quick to type
// in.
const QByteArray New = lines("a new line of the save ", 2400);

} // namespace

void tst_Recovery::killSave(const QString &stage, const QByteArray &fresh)
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_file = writeFile(m_dir->filePath(u"page.htm"_s), Old);
    QCOMPARE(::link(QFile::encodeName(m_file).constData(),
                    QFile::encodeName(m_dir->filePath(u"second.htm"_s)).constData()),
             0);
    m_copy = m_dir->filePath(u".page.htm.quorvane-backup"_s);
    bool reserved = false;
    const Traced traced = saveTraced(m_file, fresh, [&](int, long number) {
        if (stage == u"room reserved"_s) {
            if (reserved)
                return false;
            reserved = number == SYS_fallocate;
            return true;
        }
        // The new content is on disk; the copy was about to go.
        return number != SYS_unlink;
    });
    QVERIFY(traced.killed);
    QCOMPARE(readFile(m_copy), Old);
    if (stage == u"room reserved"_s)
        QVERIFY(readFile(m_file).endsWith(QByteArray(1000, '\0')));
    else
        QCOMPARE(readFile(m_file), fresh);
}

void tst_Recovery::load(const QString &file)
{
    m_form->dialog().answerFile(file);
    QVERIFY(m_form->FileRead->isEnabled());
    m_form->FileRead->trigger();
    QTRY_VERIFY(!m_form->isRunningCommand()); // the load runs off the window's thread
}

void tst_Recovery::loadOffersTheCopy_data()
{
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QByteArray>("fresh");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("loaded"); // "old", "damaged", "new", or empty: the box as it was
    QTest::addColumn<QString>("said");   // what the load says after the question

    const int copy = int(Form1::LeftCopyAnswer::LoadCopy);
    const int file = int(Form1::LeftCopyAnswer::LoadFile);
    const int cancel = int(Form1::LeftCopyAnswer::Cancel);
    const QString interrupted =
        u"保存が途中で止まったため、ファイルが書きかけのままになっています。"_s;
    QTest::newRow("copy instead of the damaged file")
        << u"room reserved"_s << New << copy << u"old"_s << QString();
    // Refused for its NUL bytes, which no text holds; told as what they are.
    QTest::newRow("the damaged file all the same")
        << u"room reserved"_s << New << file << QString() << interrupted;
    QTest::newRow("cancelled") << u"room reserved"_s << New << cancel << QString() << QString();
    QTest::newRow("copy instead of a file written whole")
        << u"written"_s << New << copy << u"old"_s << QString();
    QTest::newRow("a file written whole") << u"written"_s << New << file << u"new"_s << QString();
}

void tst_Recovery::loadOffersTheCopy()
{
    QFETCH(QString, stage);
    QFETCH(QByteArray, fresh);
    QFETCH(int, answer);
    QFETCH(QString, loaded);
    QFETCH(QString, said);
    if (!canTrace())
        QSKIP("this system lets no process trace its child");
    killSave(stage, fresh);
    if (QTest::currentTestFailed())
        return;
    const QByteArray damaged = readFile(m_file);
    setBoxText(m_form->Text1, u"the source before\r\n"_s);

    m_form->leftCopyAnswers.enqueue(Form1::LeftCopyAnswer(answer));
    load(m_file);
    QCOMPARE(m_form->leftCopyQuestions.size(), 1);
    const QString question = m_form->leftCopyQuestions.first();
    QVERIFY2(question.startsWith(
                 u"ファイル「%1」を保存する途中で止まったときの、元の内容の控えが"
                 u"同じフォルダーに残っています。\n「.page.htm.quorvane-backup」（"_s.arg(
                     QDir::toNativeSeparators(m_file))),
             qPrintable(question));
    QVERIFY2(
        question.contains(u"、%1 バイト）"_s.arg(QLocale(QLocale::Japanese).toString(Old.size()))),
        qPrintable(question));
    QVERIFY2(question.endsWith(u"控えのほうを読み込みますか？"_s), qPrintable(question));

    const QString expected = loaded == u"old"_s       ? crlf(Old)
                             : loaded == u"new"_s     ? crlf(fresh)
                             : loaded == u"damaged"_s ? crlf(damaged) + u"\r\n"_s
                                                      : u"the source before\r\n"_s;
    QTRY_COMPARE(boxText(m_form->Text1), expected);
    // Refused, the load's error; loaded, its notice.
    const QStringList &told = loaded.isEmpty() ? m_form->errors : m_form->notices;
    QCOMPARE((loaded.isEmpty() ? m_form->notices : m_form->errors), QStringList());
    if (said.isEmpty()) {
        QCOMPARE(told, QStringList());
    } else {
        QCOMPARE(told.size(), 1);
        const QString message = told.first();
        const QString header = loaded.isEmpty() ? u"ファイル「%1」を読み込めませんでした。\n"_s
                                                : u"ファイル「%1」を読み込みました。\n"_s;
        QVERIFY2(message.startsWith(header.arg(QDir::toNativeSeparators(m_file)) + said),
                 qPrintable(message));
        QVERIFY2(message.contains(u"「.page.htm.quorvane-backup」"_s), qPrintable(message));
        QVERIFY2(!message.contains(u"長すぎる"_s) && !message.contains(u"長い行"_s),
                 qPrintable(message));
    }
    // The open dialog starts on the file next time, not on its copy.
    QCOMPARE(m_form->dialog().FileName, m_file);
    // Nothing was removed or written: the copy is still there.
    QCOMPARE(readFile(m_copy), Old);
}

// The damaged file read again in an encoding that takes its NUL bytes: no
// second question, and what it holds is told as the interrupted save's, not
// as a line too long to type in quickly.
void tst_Recovery::damagedFileReadInAnEncoding()
{
    if (!canTrace())
        QSKIP("this system lets no process trace its child");
    killSave(u"room reserved"_s, New);
    if (QTest::currentTestFailed())
        return;
    const QByteArray damaged = readFile(m_file);
    m_form->leftCopyAnswers.enqueue(Form1::LeftCopyAnswer::LoadFile);
    load(m_file);
    QCOMPARE(m_form->errors.size(), 1);
    QVERIFY(m_form->FileReopen->isEnabled());

    QAction *utf8 = nullptr;
    for (QAction *action : m_form->FileReopenEncodings->actions()) {
        if (SourceEncoding(action->data().toInt()) == SourceEncoding::Utf8)
            utf8 = action;
    }
    QVERIFY(utf8);
    utf8->trigger();
    QTRY_VERIFY(!m_form->isRunningCommand());
    QCOMPARE(m_form->leftCopyQuestions.size(), 1);
    QCOMPARE(boxText(m_form->Text1), crlf(damaged) + u"\r\n"_s);
    QCOMPARE(m_form->notices.size(), 1);
    const QString notice = m_form->notices.first();
    QVERIFY2(notice.startsWith(u"ファイル「%1」を読み込みました。\n保存が途中で止まったため、"
                               u"ファイルが書きかけのままになっています。"_s.arg(
                                   QDir::toNativeSeparators(m_file))),
             qPrintable(notice));
    QVERIFY2(notice.contains(u"「.page.htm.quorvane-backup」"_s), qPrintable(notice));
    QCOMPARE(m_form->errors.size(), 1);
}

// A save of the name writes the file, keeps the copy as it is, and says where
// it is; the next load still offers it.
void tst_Recovery::saveOfTheNameKeepsTheCopy()
{
    if (!canTrace())
        QSKIP("this system lets no process trace its child");
    killSave(u"room reserved"_s, New);
    if (QTest::currentTestFailed())
        return;
    setBoxText(m_form->Text2, u"abc"_s);
    m_form->dialog().answerFile(m_file);
    m_form->FileSave->trigger();
    QTRY_VERIFY(!m_form->isRunningCommand()); // the save runs off the window's thread
    QCOMPARE(readFile(m_file), "<html>\r\nabc\r\n</html>\r\n"_ba);
    QCOMPARE(readFile(m_copy), Old);
    QTRY_COMPARE(m_form->notices.size(), 1);
    QCOMPARE(m_form->errors, QStringList());
    QCOMPARE(
        m_form->notices.first(),
        u"ファイル「%1」に保存しました。\n前に保存が途中で止まったときの元の内容の控え「%2」は、"
        u"消さずに残してあります。"_s.arg(QDir::toNativeSeparators(m_file),
                                          QDir::toNativeSeparators(m_copy)));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{u".page.htm.quorvane-backup"_s, u"page.htm"_s, u"second.htm"_s}));

    m_form->leftCopyAnswers.enqueue(Form1::LeftCopyAnswer::LoadFile);
    load(m_file);
    QCOMPARE(m_form->leftCopyQuestions.size(), 1);
    QTRY_COMPARE(boxText(m_form->Text1), u"<html>\r\nabc\r\n</html>\r\n"_s);
}

void tst_Recovery::questionIsARealBox_data()
{
    QTest::addColumn<QString>("button"); // as the user presses it: a key, or a button's caption
    QTest::addColumn<QString>("loaded");

    QTest::newRow("Enter, the default") << u"Return"_s << u"old"_s;
    QTest::newRow("控えを読み込む") << u"控えを読み込む(&B)"_s << u"old"_s;
    QTest::newRow("ファイルを読み込む") << u"ファイルを読み込む(&F)"_s << u"new"_s;
    QTest::newRow("キャンセル") << u"キャンセル"_s << QString();
    QTest::newRow("Esc") << u"Escape"_s << QString();
}

// The question in the window's own warning box, over the window, with its
// three answers and loading the copy as the default.
void tst_Recovery::questionIsARealBox()
{
    QFETCH(QString, button);
    QFETCH(QString, loaded);
    if (!canTrace())
        QSKIP("this system lets no process trace its child");
    killSave(u"written"_s, New);
    if (QTest::currentTestFailed())
        return;
    setBoxText(m_form->Text1, u"the source before\r\n"_s);
    m_form->realErrorBoxes = true;
    m_form->dialog().answerFile(m_file);

    QString text;
    QStringList captions;
    QWidget *parent = nullptr;
    QVERIFY(actOnModalDialog<QMessageBox>([&] { m_form->FileRead->trigger(); },
                                          [&](QMessageBox *box) {
                                              text = box->text();
                                              parent = box->parentWidget();
                                              for (QAbstractButton *b : box->buttons())
                                                  captions << b->text();
                                              if (button == u"Return"_s)
                                                  QTest::keyClick(box, Qt::Key_Return);
                                              else if (button == u"Escape"_s)
                                                  QTest::keyClick(box, Qt::Key_Escape);
                                              for (QAbstractButton *b : box->buttons()) {
                                                  if (b->text() == button)
                                                      b->click();
                                              }
                                          }));
    QCOMPARE(parent, m_form.get());
    captions.sort();
    QCOMPARE(captions,
             (QStringList{u"キャンセル"_s, u"ファイルを読み込む(&F)"_s, u"控えを読み込む(&B)"_s}));
    text.remove(QChar(0x200B)).remove(QChar(0x2060));
    QCOMPARE(text, m_form->leftCopyQuestions.value(0));
    QTRY_VERIFY(!m_form->isRunningCommand());
    const QString expected = loaded == u"old"_s   ? crlf(Old)
                             : loaded == u"new"_s ? crlf(New)
                                                  : u"the source before\r\n"_s;
    QTRY_COMPARE(boxText(m_form->Text1), expected);
}

void tst_Recovery::noQuestionWithoutACopy()
{
    m_dir = std::make_unique<QTemporaryDir>();
    const QString file = writeFile(m_dir->filePath(u"page.htm"_s), Old);
    // A copy that holds nothing is no copy of an interrupted save.
    writeFile(m_dir->filePath(u".page.htm.quorvane-backup"_s), QByteArray());
    load(file);
    QTRY_COMPARE(boxText(m_form->Text1), crlf(Old));
    QCOMPARE(m_form->leftCopyQuestions, QStringList());
    QCOMPARE(m_form->errors, QStringList());
}

QUORVANE_GUI_TEST_MAIN(tst_Recovery)
#include "tst_recovery.moc"
