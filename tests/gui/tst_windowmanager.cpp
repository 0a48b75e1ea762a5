#include "app/form1.h"
#include "app/startup.h"
#include "dialogs/form2.h"
#include "dialogs/form3.h"
#include "fixturefiles.h"
#include "gradient/appstate.h"
#include "guitest.h"
#include "modaldialog.h"
#include "testform1.h"
#include "ui/boxtext.h"
#include "ui/design.h"
#include "ui/textbox.h"

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QScreen>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// What a real window manager makes of the three windows: the two dialogs ask
// for a close box only, and get neither a maximise box nor a resizable frame;
// the main window keeps every box. Runs on an X server with openbox, which
// with_openbox.sh starts for it, and reads the windows' properties with xprop.

namespace {

// A property of a window (or of the root window) as xprop prints it: its
// items, or the window id it names. Empty when the window has no such property.
QStringList propertyOf(const QStringList &window, const char *name)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                QStringList{QStringLiteral("-notype")} + window << QString::fromLatin1(name));
    if (!xprop.waitForFinished(10000))
        return {};
    const QString out = QString::fromLocal8Bit(xprop.readAllStandardOutput()).trimmed();
    if (const qsizetype id = out.indexOf(QLatin1String("# ")); id >= 0)
        return {out.mid(id + 2)};
    const qsizetype equals = out.indexOf(QLatin1String(" = "));
    if (equals < 0)
        return {};
    return out.mid(equals + 3).split(QStringLiteral(", "), Qt::SkipEmptyParts);
}

QStringList propertyOf(WId window, const char *name)
{
    return propertyOf({QStringLiteral("-id"), QString::number(window)}, name);
}

// The window that the X server's window manager says is active.
QString activeWindow()
{
    return propertyOf({QStringLiteral("-root")}, "_NET_ACTIVE_WINDOW").value(0);
}

// The Motif hints a window asks its frame for: flags, functions, decorations.
struct MotifHints {
    quint32 flags = 0;
    quint32 functions = 0;
    quint32 decorations = 0;
};

MotifHints motifHintsOf(WId window)
{
    const QStringList items = propertyOf(window, "_MOTIF_WM_HINTS");
    MotifHints hints;
    if (items.size() >= 3) {
        hints.flags = items.at(0).toUInt(nullptr, 16);
        hints.functions = items.at(1).toUInt(nullptr, 16);
        hints.decorations = items.at(2).toUInt(nullptr, 16);
    }
    return hints;
}

// The bits of the Motif hints.
constexpr quint32 HasFunctions = 1;
constexpr quint32 HasDecorations = 2;
constexpr quint32 FunctionMinimize = 8;
constexpr quint32 FunctionMaximize = 16;
constexpr quint32 FunctionClose = 32;
constexpr quint32 DecorationMinimize = 32;
constexpr quint32 DecorationMaximize = 64;

QString hex(WId window)
{
    return QStringLiteral("0x") + QString::number(window, 16);
}

} // namespace

class tst_WindowManager : public MainWindowTest
{
    Q_OBJECT

private slots:
    void initTestCase();

    void dialogsHaveACloseBoxOnly_data();
    void dialogsHaveACloseBoxOnly();
    void mainWindowHasEveryBox();
    void dialogsStandBesideTheMainWindow_data();
    void dialogsStandBesideTheMainWindow();
    void loadWithItsProgressLeavesTheWindowActive();

private:
};

void tst_WindowManager::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs the X server");
    // A window manager names itself on the root window.
    QProcess root;
    root.start(QStringLiteral("xprop"),
               {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    QVERIFY(root.waitForFinished(10000));
    if (!root.readAllStandardOutput().contains("window id"))
        QSKIP("needs a window manager: run it through with_openbox.sh");
}

void tst_WindowManager::dialogsHaveACloseBoxOnly_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("変換モード設定画面") << QStringLiteral("SetMode");
    QTest::newRow("Quorvaneについて") << QStringLiteral("HelpAbout");
}

void tst_WindowManager::dialogsHaveACloseBoxOnly()
{
    QFETCH(QString, command);
    auto *action = m_form->findChild<QAction *>(command);
    QVERIFY(action);
    const QMetaObject &type =
        command == QLatin1String("SetMode") ? Form3::staticMetaObject : Form2::staticMetaObject;

    QStringList allowed;
    QStringList windowType;
    QStringList state;
    QStringList transientFor;
    MotifHints hints;
    QVERIFY(actOnModalDialog(
        type, [&] { action->trigger(); },
        [&](QDialog *dialog) {
            const WId window = dialog->winId();
            // The window manager says what it allows once it manages the window.
            QTRY_VERIFY(!propertyOf(window, "_NET_WM_ALLOWED_ACTIONS").isEmpty());
            allowed = propertyOf(window, "_NET_WM_ALLOWED_ACTIONS");
            windowType = propertyOf(window, "_NET_WM_WINDOW_TYPE");
            state = propertyOf(window, "_NET_WM_STATE");
            transientFor = propertyOf(window, "WM_TRANSIENT_FOR");
            hints = motifHintsOf(window);
            dialog->close();
        }));
    const QString seen = allowed.join(QLatin1String(", "));
    qInfo("allowed: %s", qPrintable(seen));

    // A modal dialog of the main window.
    QCOMPARE(windowType.value(0), QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG"));
    QVERIFY2(state.contains(QStringLiteral("_NET_WM_STATE_MODAL")), qPrintable(state.join(u' ')));
    QCOMPARE(transientFor, QStringList{hex(m_form->winId())});

    // What it asks for: a close box, no minimise and no maximise.
    QVERIFY(hints.flags & HasFunctions);
    QVERIFY(hints.flags & HasDecorations);
    QVERIFY(hints.functions & FunctionClose);
    QCOMPARE(hints.functions & (FunctionMinimize | FunctionMaximize), 0u);
    QCOMPARE(hints.decorations & (DecorationMinimize | DecorationMaximize), 0u);

    // What the window manager grants: moving and closing, a frame of fixed
    // size and no maximising. Openbox offers minimise to every dialog
    // whatever its hints ask; it then hides the main window with it.
    QVERIFY2(allowed.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")), qPrintable(seen));
    QVERIFY2(allowed.contains(QStringLiteral("_NET_WM_ACTION_MOVE")), qPrintable(seen));
    for (const char *refused :
         {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
        QVERIFY2(!allowed.contains(QString::fromLatin1(refused)), qPrintable(seen));
}

// The same reading of the main window, which keeps all its boxes: the check
// above sees what a window manager allows.
void tst_WindowManager::mainWindowHasEveryBox()
{
    const WId window = m_form->winId();
    QTRY_VERIFY(!propertyOf(window, "_NET_WM_ALLOWED_ACTIONS").isEmpty());
    const QStringList allowed = propertyOf(window, "_NET_WM_ALLOWED_ACTIONS");
    const QString seen = allowed.join(QLatin1String(", "));
    for (const char *action :
         {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
          "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_CLOSE"})
        QVERIFY2(allowed.contains(QString::fromLatin1(action)), qPrintable(seen));
    QCOMPARE(propertyOf(window, "_NET_WM_WINDOW_TYPE").value(0),
             QStringLiteral("_NET_WM_WINDOW_TYPE_NORMAL"));
}

void tst_WindowManager::dialogsStandBesideTheMainWindow_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QPoint>("design"); // the dialog's outer place, in twips
    QTest::addColumn<QPoint>("mainAt"); // where the main window's frame is moved
    QTest::addColumn<bool>("atEdge");   // the dialog would reach past the screen's edge
    QTest::newRow("変換モード設定画面")
        << QStringLiteral("SetMode") << QPoint(2430, 2775) << QPoint(402, 300) << false;
    QTest::newRow("Quorvaneについて")
        << QStringLiteral("HelpAbout") << QPoint(2730, 2745) << QPoint(702, 500) << false;
    QTest::newRow("変換モード設定画面 at the screen's edge")
        << QStringLiteral("SetMode") << QPoint(2430, 2775) << QPoint(1000, 560) << true;
}

// The frames as openbox puts them: the dialog's frame at the design's offset
// from the main window's, and whole on the screen.
void tst_WindowManager::dialogsStandBesideTheMainWindow()
{
    QFETCH(QString, command);
    QFETCH(QPoint, design);
    QFETCH(QPoint, mainAt);
    QFETCH(bool, atEdge);

    m_form->move(mainAt);
    QTRY_COMPARE(m_form->frameGeometry().topLeft(), mainAt);
    auto *action = m_form->findChild<QAction *>(command);
    QVERIFY(action);
    const QMetaObject &type =
        command == QLatin1String("SetMode") ? Form3::staticMetaObject : Form2::staticMetaObject;
    QRect frame;
    QVERIFY(actOnModalDialog(
        type, [&] { action->trigger(); },
        [&](QDialog *dialog) {
            // Once the window manager has framed it.
            QTRY_VERIFY(dialog->frameGeometry().size() != dialog->size());
            frame = dialog->frameGeometry();
            dialog->close();
        }));
    const QRect screen = m_form->screen()->availableGeometry();
    QVERIFY2(screen.contains(frame), qPrintable(QStringLiteral("%1, %2, %3 x %4")
                                                    .arg(frame.x())
                                                    .arg(frame.y())
                                                    .arg(frame.width())
                                                    .arg(frame.height())));
    const QPoint offset = fromTwips(design.x(), design.y(), 0, 0).topLeft() -
                          mainWindowDesignPlace().topLeft();
    if (atEdge)
        QVERIFY(frame.topLeft() != mainAt + offset);
    else
        QCOMPARE(frame.topLeft(), mainAt + offset);
    QCOMPARE(frame.topLeft(),
             dialogPlace(design.x(), design.y(), m_form->frameGeometry(), frame.size(), screen));
}

// A file named in Qt's own open dialog and loaded slowly enough for its
// progress to show (tst_dialogfocus has a quick load): once the dialog and
// the progress have gone, the main window is the active window of the X
// server, as the window manager says, and the caret is in ■ 元文字列, where
// keys from outside arrive.
void tst_WindowManager::loadWithItsProgressLeavesTheWindowActive()
{
    m_form->hide();
    QTemporaryDir dir;
    const QString file = writeFile(dir.filePath(QStringLiteral("source.txt")), "loaded\r\n");
    AppState state;
    Form1 form(state); // with the real dialogs
    QVERIFY(showActive(&form));
    form.Text1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form.Text1);
    QSemaphore reading;
    bool progressShown = false;
    form.whileReading = [&reading] { reading.tryAcquire(1, 20'000); };
    QTimer poll;
    connect(&poll, &QTimer::timeout, &form, [&] {
        auto *progress = form.findChild<QProgressDialog *>();
        if (!progress || !progress->isVisible() || !progress->isActiveWindow())
            return;
        poll.stop();
        progressShown = true;
        reading.release();
    });
    poll.start(10);

    QVERIFY(actOnModalDialog<QFileDialog>([&] { form.FileRead->trigger(); },
                                          [&](QFileDialog *dialog) {
                                              auto *name = dialog->findChild<QLineEdit *>(
                                                  QStringLiteral("fileNameEdit"));
                                              QVERIFY(name);
                                              name->setText(file);
                                              QTest::keyClick(name, Qt::Key_Return);
                                          }));
    QTRY_COMPARE(boxText(form.Text1), QStringLiteral("loaded\r\n"));
    QVERIFY(progressShown);
    QTRY_VERIFY(!form.findChild<QProgressDialog *>());

    const QString main = hex(form.winId());
    QTRY_COMPARE(activeWindow(), main);
    QTRY_VERIFY(form.isActiveWindow());
    QCOMPARE(QGuiApplication::focusWindow(), form.windowHandle());
    QCOMPARE(QApplication::focusWidget(), form.Text1);
    // Typed from outside, at the caret.
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("z")});
    if (!xdotool.waitForFinished(10000) || xdotool.exitCode() != 0)
        QSKIP("needs xdotool (bash scripts/setup.sh test installs it)");
    QTRY_COMPARE(boxText(form.Text1), QStringLiteral("zloaded\r\n"));
}

QUORVANE_GUI_TEST_MAIN(tst_WindowManager)

#include "tst_windowmanager.moc"
