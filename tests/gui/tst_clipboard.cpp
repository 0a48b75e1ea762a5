#include "colour/colourfield.h"
#include "dialogs/form3.h"
#include "gradient/appstate.h"
#include "guitest.h"
#include "testform1.h"
#include "ui/boxtext.h"
#include "ui/filteredlineedit.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Pastes from a clipboard that another program owns, as the X server serves
// it: xclip answering one request and going, as one-shot copy tools and a
// closing program do; an owner that goes before it answers; one that offers
// only rich text or only a picture; one that offers tens of megabytes. Every
// box and field either takes the text or stays as it was, and the program
// goes on (the sanitizer build reads every byte it touches).
class tst_Clipboard : public MainWindowTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pasteFromAnotherProgram_data();
    void pasteFromAnotherProgram();
    void cleanup();

private:
    // Starts the owner and waits until it owns the clipboard.
    bool startOwner(const QString &owner);

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_owner;
    std::unique_ptr<Form3> m_mode;
};

namespace {

const QString Hello = u"Hello"_s;

// Tens of megabytes of short lines, within the limits of a load.
QByteArray largeText()
{
    return QByteArray(79, 'a').append('\n').repeated(30'000'000 / 80);
}

} // namespace

void tst_Clipboard::initTestCase()
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("needs the X server's clipboard");
    if (QStandardPaths::findExecutable(u"xclip"_s).isEmpty())
        QSKIP("needs xclip (bash scripts/setup.sh test installs it)");
    QVERIFY(m_dir.isValid());
    QFile large(m_dir.filePath(u"large.txt"_s));
    QVERIFY(large.open(QIODevice::WriteOnly));
    QVERIFY(large.write(largeText()) == 30'000'000 / 80 * 80);
    large.close();
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(m_dir.filePath(u"picture.png"_s)));
    QFile html(m_dir.filePath(u"rich.html"_s));
    QVERIFY(html.open(QIODevice::WriteOnly));
    html.write("<b>Hello</b>");
}

void tst_Clipboard::cleanup()
{
    // An owner still waiting goes once the clipboard is taken from it.
    QGuiApplication::clipboard()->setText(u"done"_s);
    if (m_owner) {
        if (!m_owner->waitForFinished(5000))
            m_owner->kill();
        m_owner->waitForFinished(1000);
        m_owner.reset();
    }
    m_mode.reset();
    MainWindowTest::closeMainWindow();
}

bool tst_Clipboard::startOwner(const QString &owner)
{
    QSignalSpy changed(QGuiApplication::clipboard(), &QClipboard::changed);
    m_owner = std::make_unique<QProcess>();
    auto xclip = [&](const QString &type, const QString &file, int loops) {
        // In the foreground, to be waited for; what it tells of its waiting is dropped.
        m_owner->setStandardOutputFile(QProcess::nullDevice());
        m_owner->setStandardErrorFile(QProcess::nullDevice());
        QStringList arguments{u"-selection"_s,     u"clipboard"_s,         u"-quiet"_s,
                              u"-loops"_s,         QString::number(loops), u"-i"_s,
                              m_dir.filePath(file)};
        if (!type.isEmpty())
            arguments << u"-t"_s << type;
        m_owner->start(u"xclip"_s, arguments);
    };
    if (owner == u"one request then gone") {
        QFile hello(m_dir.filePath(u"hello.txt"_s));
        if (!hello.open(QIODevice::WriteOnly) || hello.write(Hello.toUtf8()) != Hello.size())
            return false;
        hello.close();
        xclip(QString(), u"hello.txt"_s, 1);
    } else if (owner == u"rich text only") {
        xclip(u"text/html"_s, u"rich.html"_s, 1);
    } else if (owner == u"a picture only") {
        xclip(u"image/png"_s, u"picture.png"_s, 1);
    } else if (owner == u"tens of MB") {
        xclip(QString(), u"large.txt"_s, 1);
    } else {
        m_owner->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_owner->start(QStringLiteral(CLIPBOARD_OWNER_PROGRAM),
                       {owner == u"gone before answering" ? u"at-once"_s : u"after-targets"_s});
    }
    if (!m_owner->waitForStarted(5000))
        return false;
    return QTest::qWaitFor(
               [&] { return !changed.isEmpty() || m_owner->state() == QProcess::NotRunning; },
               10000) &&
           m_owner->state() == QProcess::Running;
}

void tst_Clipboard::pasteFromAnotherProgram_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("how");

    const char *every[] = {"Text1", "Text2", "Text3", "Text4", "step"};
    const char *some[] = {"Text1", "Text3", "step"};
    for (const char *control : every) {
        for (const char *how : {"Ctrl+V", "貼り付け"}) {
            if (qstrcmp(control, "step") == 0 && qstrcmp(how, "貼り付け") == 0)
                continue; // the mode dialog has no menu
            QTest::addRow("one request then gone, %s, %s", control, how)
                << u"one request then gone"_s << QString::fromLatin1(control)
                << QString::fromUtf8(how);
        }
        for (const char *owner : {"rich text only", "a picture only"})
            QTest::addRow("%s, %s", owner, control)
                << QString::fromLatin1(owner) << QString::fromLatin1(control) << u"Ctrl+V"_s;
    }
    // Each of these keeps the program waiting for as long as Qt waits for an
    // answer, 5 s: a box, a field and the step field.
    for (const char *control : some) {
        for (const char *owner :
             {"gone before answering", "gone after the list of targets", "tens of MB"})
            QTest::addRow("%s, %s", owner, control)
                << QString::fromLatin1(owner) << QString::fromLatin1(control) << u"Ctrl+V"_s;
    }
}

void tst_Clipboard::pasteFromAnotherProgram()
{
    QFETCH(QString, owner);
    QFETCH(QString, control);
    QFETCH(QString, how);

    QWidget *target = nullptr;
    if (control == u"step") {
        m_mode = std::make_unique<Form3>(*m_state, m_form.get());
        QVERIFY(showActive(m_mode.get()));
        target = m_mode->Text1;
    } else {
        target = m_form->findChild<QWidget *>(control);
    }
    QVERIFY(target);
    auto *box = qobject_cast<TextBox *>(target);
    auto *field = qobject_cast<FilteredLineEdit *>(target);
    if (box) {
        setBoxText(box, u"abc"_s);
        box->moveCursor(QTextCursor::End);
    } else {
        field->setText(u"12"_s);
        field->end(false);
    }
    auto textOf = [&] { return box ? boxText(box) : field->text(); };
    const QString before = textOf();
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);

    QVERIFY2(startOwner(owner), qPrintable(owner));
    if (how == u"Ctrl+V")
        QTest::keySequence(target, QKeySequence::Paste);
    else
        m_form->EditPaste->trigger();

    QString expected = before;
    if (owner == u"one request then gone") {
        expected += Hello;
    } else if (owner == u"tens of MB") {
        const QString large = QString::fromLatin1(largeText());
        if (box)
            expected += QString(large).replace(u'\n', u"\r\n"_s);
        else if (control == u"step")
            expected += large.first(32);
        else
            expected += ColourField::heldPaste(large);
    }
    QCOMPARE(textOf().size(), expected.size());
    QVERIFY(textOf() == expected);
    QVERIFY(m_form->errors.isEmpty());
    // And the window goes on: a digit, which every box and field takes,
    // is typed where the paste left the cursor.
    QTest::keyClick(target, Qt::Key_7);
    QVERIFY(textOf() == expected + u'7');
}

QUORVANE_GUI_TEST_MAIN(tst_Clipboard)

#include "tst_clipboard.moc"
