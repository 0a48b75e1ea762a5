#include "app/form1.h"
#include "colour/colourfield.h"
#include "gradient/appstate.h"
#include "guitest.h"
#include "ui/boxtext.h"
#include "ui/pushbutton.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

// After every dialog the main window opens closes, the main window is the
// active window again and the keyboard focus is where it was, as the X
// server and a real window manager (openbox, which with_openbox.sh starts)
// see it: the active window read from the root window with xprop, the keys
// pressed from outside with xdotool, and a digit typed from outside landing
// in the control that should have the focus. The real dialogs, Qt's own.
class tst_DialogFocus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void focusComesBackAfterEachDialog_data();
    void focusComesBackAfterEachDialog();

private:
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<Form1> m_form;
    QTemporaryDir m_dir;
};

namespace {

// The window the X server's window manager calls active.
WId activeWindow()
{
    QProcess xprop;
    xprop.start(u"xprop"_s, {u"-root"_s, u"_NET_ACTIVE_WINDOW"_s});
    if (!xprop.waitForFinished(10000))
        return 0;
    const QString out = QString::fromLatin1(xprop.readAllStandardOutput()).trimmed();
    const qsizetype id = out.indexOf(u"# "_s);
    return id < 0 ? 0 : out.mid(id + 2).toULongLong(nullptr, 16);
}

// Keys pressed from outside, as a user presses them; xdotool waits for no
// answer from the program, so the program may be inside a dialog meanwhile.
bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(u"xdotool"_s, arguments) == 0;
}

bool pressKeys(const QString &keys)
{
    return xdotool({u"key"_s, u"--delay"_s, u"40"_s, keys});
}

} // namespace

void tst_DialogFocus::initTestCase()
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("needs the X server");
    if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
        QSKIP("needs xdotool (bash scripts/setup.sh test installs it)");
    QProcess root;
    root.start(u"xprop"_s, {u"-root"_s, u"_NET_SUPPORTING_WM_CHECK"_s});
    QVERIFY(root.waitForFinished(10000));
    if (!root.readAllStandardOutput().contains("window id"))
        QSKIP("needs a window manager: run it through with_openbox.sh");
    QVERIFY(m_dir.isValid());
    QFile source(m_dir.filePath(u"source.txt"_s));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write("loaded");
}

void tst_DialogFocus::init()
{
    m_state = std::make_unique<AppState>();
    m_form = std::make_unique<Form1>(*m_state);
    QVERIFY(showActive(m_form.get()));
    QTRY_COMPARE(activeWindow(), m_form->winId());
}

void tst_DialogFocus::cleanup()
{
    m_form.reset();
    m_state.reset();
}

void tst_DialogFocus::focusComesBackAfterEachDialog_data()
{
    QTest::addColumn<QString>("focus");   // the control that has the focus first
    QTest::addColumn<QString>("opening"); // the keys that open the dialog
    QTest::addColumn<QString>("closing"); // what closes it: keys, or a path typed and Return
    QTest::addColumn<QString>("after");   // the control that has the focus afterwards

    QTest::newRow("open, cancelled") << u"Text2"_s << u"ctrl+r"_s << u"Escape"_s << u"Text2"_s;
    QTest::newRow("open, a file loaded")
        << u"Text2"_s << u"ctrl+r"_s << u"source.txt"_s << u"Text2"_s;
    QTest::newRow("save, cancelled") << u"Text1"_s << u"ctrl+s"_s << u"Escape"_s << u"Text1"_s;
    QTest::newRow("save, a file saved")
        << u"Text1"_s << u"ctrl+s"_s << u"saved.htm"_s << u"Text1"_s;
    QTest::newRow("colour chooser") << u"Text3"_s << u"alt+Down"_s << u"Escape"_s << u"Text3"_s;
    QTest::newRow("変換モード") << u"Text1"_s << u"ctrl+m"_s << u"Escape"_s << u"Text1"_s;
    QTest::newRow("保存形式") << u"Text4"_s << u"ctrl+t"_s << u"Escape"_s << u"Text4"_s;
    QTest::newRow("グラデーション") << u"Text1"_s << u"ctrl+k"_s << u"Escape"_s << u"Text1"_s;
    QTest::newRow("About") << u"Text2"_s << u"ctrl+g"_s << u"Escape"_s << u"Text2"_s;
    QTest::newRow("help") << u"Text1"_s << u"F1"_s << u"Escape"_s << u"Text1"_s;
    // A save into a folder that is not there says so in a message.
    QTest::newRow("a message") << u"Text1"_s << u"ctrl+s"_s << u"missing/saved.htm"_s << u"Text1"_s;
}

void tst_DialogFocus::focusComesBackAfterEachDialog()
{
    QFETCH(QString, focus);
    QFETCH(QString, opening);
    QFETCH(QString, closing);
    QFETCH(QString, after);

    setBoxText(m_form->Text1, u"source"_s);
    setBoxText(m_form->Text2, u"result"_s);
    auto *first = m_form->findChild<QWidget *>(focus);
    auto *expected = m_form->findChild<QWidget *>(after);
    QVERIFY(first && expected);
    first->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), first);
    const bool typesPath = closing != u"Escape"_s;
    const bool message = closing.startsWith(u"missing/"_s);

    // Every window that comes up over the main window is closed from outside
    // once the window manager has made it the active one: a file dialog by a
    // path typed into it, a message by Return, the others by the keys given.
    QStringList seen;
    QTimer poll;
    poll.setInterval(50);
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget *active = QApplication::activeWindow();
        if (!active || active == m_form.get() || !active->isVisible() ||
            activeWindow() != active->winId() ||
            seen.contains(active->objectName() + active->windowTitle()))
            return;
        seen << active->objectName() + active->windowTitle();
        poll.stop();
        if (typesPath && seen.size() == 1) {
            xdotool({u"type"_s, u"--delay"_s, u"20"_s, m_dir.filePath(closing)});
            pressKeys(u"Return"_s);
        } else if (message) {
            pressKeys(u"Return"_s);
        } else {
            pressKeys(closing);
        }
        poll.start();
    });
    poll.start();
    QVERIFY(pressKeys(opening));
    const int windows = message ? 2 : 1;
    QTRY_VERIFY_WITH_TIMEOUT(seen.size() == windows && QApplication::activeModalWidget() == nullptr,
                             20000);
    poll.stop();

    if (closing == u"source.txt"_s)
        QTRY_COMPARE(boxText(m_form->Text1), u"loaded\r\n"_s);
    if (closing == u"saved.htm"_s)
        QTRY_VERIFY(QFile::exists(m_dir.filePath(closing)));
    if (opening == u"F1"_s)
        QTRY_VERIFY(m_form->CommonDialog1->helpViewer() &&
                    !m_form->CommonDialog1->helpViewer()->isVisible());

    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), m_form->winId(), 5000);
    QTRY_COMPARE(QApplication::activeWindow(), m_form.get());
    QCOMPARE(QApplication::focusWidget(), expected);
    // The keyboard's focus as the X server delivers it: a digit typed from
    // outside lands in that control, which every box and field takes.
    const QString before = textOf(expected);
    QVERIFY(pressKeys(u"7"_s));
    QTRY_COMPARE(textOf(expected).size(), before.size() + 1);
    QVERIFY(textOf(expected).contains(u'7'));
}

QUORVANE_GUI_TEST_MAIN(tst_DialogFocus)

#include "tst_dialogfocus.moc"
