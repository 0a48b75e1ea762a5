#include "app/form1.h"
#include "colour/colourfield.h"
#include "gradient/appstate.h"
#include "guitest.h"
#include "modaldialog.h"
#include "preview/previewwindow.h"
#include "testform1.h"
#include "ui/boxtext.h"
#include "ui/clicklabel.h"
#include "ui/design.h"
#include "ui/helpviewer.h"
#include "ui/pushbutton.h"

#include <QAction>
#include <QDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Where the windows open, read back from the window manager as the screen
// shows them, in the screen's own pixels: every frame whole on the screen,
// title bar included; the main window at its design place, moved in only as
// far as the screen makes it must; the preview and the help window beside
// it, the preview level with it and over it only where the screen leaves no
// room. Runs under openbox on an X server of the size QUORVANE_SCREEN gives
// (with_openbox.sh), and CMake runs it on a small screen and at
// QT_SCALE_FACTOR 1.25 and 2 as well as on the usual one.

namespace {

// The frame of a window as the X server has it: where the window manager
// put its client area, grown by the frame it drew round it.
QRect frameOnScreen(WId window)
{
    QProcess info;
    info.start(u"xwininfo"_s, {u"-id"_s, QString::number(window)});
    QProcess extents;
    extents.start(u"xprop"_s, {u"-id"_s, QString::number(window), u"_NET_FRAME_EXTENTS"_s});
    if (!info.waitForFinished(10000) || !extents.waitForFinished(10000))
        return {};
    const QString text = QString::fromLatin1(info.readAllStandardOutput());
    auto number = [&text](const char *label) {
        const QRegularExpression pattern(QString::fromLatin1(label) + u":\\s+(-?\\d+)"_s);
        const QRegularExpressionMatch match = pattern.match(text);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    const QRect client(number("Absolute upper-left X"), number("Absolute upper-left Y"),
                       number("Width"), number("Height"));
    // left, right, top, bottom
    const QString frame = QString::fromLatin1(extents.readAllStandardOutput());
    const QStringList edges = frame.mid(frame.indexOf(u'=') + 1).split(u',');
    if (edges.size() != 4)
        return {};
    return client.adjusted(-edges[0].trimmed().toInt(), -edges[2].trimmed().toInt(),
                           edges[1].trimmed().toInt(), edges[3].trimmed().toInt());
}

// The screen's size, as the X server has it.
QRect rootOnScreen()
{
    QProcess info;
    info.start(u"xwininfo"_s, {u"-root"_s});
    if (!info.waitForFinished(10000))
        return {};
    const QString text = QString::fromLatin1(info.readAllStandardOutput());
    auto number = [&text](const char *label) {
        const QRegularExpressionMatch match =
            QRegularExpression(QString::fromLatin1(label) + u":\\s+(\\d+)"_s).match(text);
        return match.captured(1).toInt();
    };
    return QRect(0, 0, number("Width"), number("Height"));
}

// Once the window manager has framed the window where the program put it.
QRect framedOnScreen(QWidget *window)
{
    QRect frame;
    if (!QTest::qWaitFor(
            [&] {
                frame = frameOnScreen(window->winId());
                return frame.isValid() &&
                       frame.size() != window->size() * window->devicePixelRatio();
            },
            10000))
        return {};
    // Settled: the same twice running, as a move after framing comes.
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(100);
        const QRect again = frameOnScreen(window->winId());
        if (again == frame)
            break;
        frame = again;
    }
    return frame;
}

QString text(const QRect &r)
{
    return u"%1, %2, %3 x %4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

qint64 area(const QRect &r)
{
    return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

} // namespace

class tst_WindowPlaces : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mainWindowMovedInOnlyAsFarAsItMust_data();
    void mainWindowMovedInOnlyAsFarAsItMust();
    void previewOpensBesideTheMainWindow_data();
    void previewOpensBesideTheMainWindow();
    void helpWindowOpensWholeBesideIt();
    void dialogsOpenWhole_data();
    void dialogsOpenWhole();

private:
    bool open(double fontSize);

    QFont m_font;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<TestForm1> m_form;
    QRect m_screen;
    qreal m_scale = 1;
};

void tst_WindowPlaces::initTestCase()
{
    if (QGuiApplication::platformName() != "xcb"_L1)
        QSKIP("needs the X server");
    QProcess root;
    root.start(u"xprop"_s, {u"-root"_s, u"_NET_SUPPORTING_WM_CHECK"_s});
    QVERIFY(root.waitForFinished(10000));
    if (!root.readAllStandardOutput().contains("window id"))
        QSKIP("needs a window manager: run it through with_openbox.sh");
    m_font = QApplication::font();
    m_screen = rootOnScreen();
    QVERIFY(!m_screen.isEmpty());
    m_scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    qInfo("screen %d x %d at scale %g", m_screen.width(), m_screen.height(), m_scale);
}

void tst_WindowPlaces::init() {}

void tst_WindowPlaces::cleanup()
{
    m_form.reset();
    m_state.reset();
    QApplication::setFont(m_font);
}

// The main window opened with the desktop's font at fontSize points.
bool tst_WindowPlaces::open(double fontSize)
{
    QFont font = m_font;
    font.setPointSizeF(fontSize);
    QApplication::setFont(font);
    m_state = std::make_unique<AppState>();
    m_form = std::make_unique<TestForm1>(*m_state);
    return showActive(m_form.get());
}

void tst_WindowPlaces::mainWindowMovedInOnlyAsFarAsItMust_data()
{
    QTest::addColumn<double>("fontSize");
    QTest::newRow("9 pt") << 9.0;
    QTest::newRow("16 pt") << 16.0;
}

// At the design place where the screen holds the frame there, else moved in
// just far enough; its top row whole at every font size.
void tst_WindowPlaces::mainWindowMovedInOnlyAsFarAsItMust()
{
    QFETCH(double, fontSize);
    QVERIFY(open(fontSize));
    const QRect frame = framedOnScreen(m_form.get());
    QVERIFY2(m_screen.contains(frame), qPrintable(text(frame)));
    const QPoint design = mainWindowDesignPlace().topLeft() * m_scale;
    // A pixel either way where the scale leaves a half.
    const QPoint expected(std::min(design.x(), m_screen.right() + 1 - frame.width()),
                          std::min(design.y(), m_screen.bottom() + 1 - frame.height()));
    QVERIFY2((frame.topLeft() - expected).manhattanLength() <= 2,
             qPrintable(text(frame) + u", not at "_s + QString::number(expected.x()) + u", "_s +
                        QString::number(expected.y())));
    // The top row whole inside the client area: the last swatch too.
    const QRect swatch = m_form->Label6->geometry();
    QVERIFY2(swatch.right() < m_form->clientArea()->width(),
             qPrintable(u"%1 in %2"_s.arg(swatch.right()).arg(m_form->clientArea()->width())));
    QVERIFY(m_form->Command1->geometry().bottom() < m_form->clientArea()->height());
}

void tst_WindowPlaces::previewOpensBesideTheMainWindow_data()
{
    QTest::addColumn<double>("fontSize");
    QTest::newRow("9 pt") << 9.0;
    QTest::newRow("12 pt") << 12.0;
    QTest::newRow("16 pt") << 16.0;
}

// Beside the main window, level with its frame: right, else left, else
// below, narrowed to the room down to its least size; over it only where
// the screen leaves no room, and then covering as little of it as any edge
// of the screen does. Whole on the screen, its picture buttons too.
void tst_WindowPlaces::previewOpensBesideTheMainWindow()
{
    QFETCH(double, fontSize);
    QVERIFY(open(fontSize));
    const QRect main = framedOnScreen(m_form.get());
    setBoxText(m_form->Text1, u"あいう"_s);
    m_form->Command1->click();
    m_form->preview->trigger();
    PreviewWindow *preview = m_form->previewWindow();
    QVERIFY(preview);
    QVERIFY(QTest::qWaitForWindowExposed(preview));
    const QRect frame = framedOnScreen(preview);
    const QString seen = u"main "_s + text(main) + u", preview "_s + text(frame);
    QVERIFY2(m_screen.contains(frame), qPrintable(seen));
    for (const QWidget *button : {static_cast<QWidget *>(preview->saveImageButton()),
                                  static_cast<QWidget *>(preview->copyImageButton())})
        QVERIFY2(
            preview->rect().contains(QRect(button->mapTo(preview, QPoint(0, 0)), button->size())),
            qPrintable(seen));

    // The room beside the main window for the preview at its least size.
    const QSize frameMargins = frame.size() - preview->size() * m_scale;
    const QSize least = preview->minimumSize() * m_scale + frameMargins;
    const int gap = int(8 * m_scale);
    const bool roomRight = m_screen.right() - (main.right() + gap) >= least.width() - 2;
    const bool roomLeft = main.left() - gap - m_screen.left() >= least.width() - 2;
    const bool roomBelow = m_screen.bottom() - (main.bottom() + gap) >= least.height() - 2;
    if (roomRight || roomLeft) {
        QVERIFY2(std::abs(frame.top() - main.top()) <= 1 || frame.bottom() == m_screen.bottom(),
                 qPrintable(seen));
        QVERIFY2(roomRight ? frame.left() > main.right() : frame.right() < main.left(),
                 qPrintable(seen));
    } else if (roomBelow) {
        QVERIFY2(frame.top() > main.bottom(), qPrintable(seen));
    } else {
        // As little of the main window covered as at any edge of the screen.
        const QSize size = frame.size();
        const QRect edges[] = {
            QRect(QPoint(m_screen.right() + 1 - size.width(), frame.top()), size),
            QRect(QPoint(m_screen.left(), frame.top()), size),
            QRect(QPoint(frame.left(), m_screen.bottom() + 1 - size.height()), size)};
        qint64 least = area(frame & main);
        for (const QRect &edge : edges)
            least = std::min(least, area(edge & main));
        QVERIFY2(area(frame & main) <= least + 2 * size.height(), qPrintable(seen));
    }
}

void tst_WindowPlaces::helpWindowOpensWholeBesideIt()
{
    QVERIFY(open(m_font.pointSizeF()));
    const QRect main = framedOnScreen(m_form.get());
    HelpViewer viewer(m_form.get());
    viewer.showHelpFile(u"Quorvane.hlp"_s, QString());
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    const QRect frame = framedOnScreen(&viewer);
    const QString seen = u"main "_s + text(main) + u", help "_s + text(frame);
    QVERIFY2(m_screen.contains(frame), qPrintable(seen));
    // Where the screen has the room, all of it beside the main window.
    if (m_screen.right() - main.right() > frame.width() + 8 * m_scale)
        QVERIFY2(frame.left() > main.right() && std::abs(frame.top() - main.top()) <= 1,
                 qPrintable(seen));
}

void tst_WindowPlaces::dialogsOpenWhole_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<double>("fontSize");
    for (const char *command : {"SetMode", "SetSave", "SetGradient", "HelpAbout"}) {
        for (double size : {9.0, 16.0})
            QTest::addRow("%s at %g pt", command, size) << QString::fromLatin1(command) << size;
    }
}

// The settings dialogs and the About box, each from its menu command: whole
// on the screen, title bar included, at the place the design gives it beside
// the main window or moved in from there.
void tst_WindowPlaces::dialogsOpenWhole()
{
    QFETCH(QString, command);
    QFETCH(double, fontSize);
    QVERIFY(open(fontSize));
    auto *action = m_form->findChild<QAction *>(command);
    QVERIFY(action);
    QRect frame;
    QString title;
    qreal fontOfDialog = 0;
    QVERIFY(actOnModalDialog(
        QDialog::staticMetaObject, [&] { action->trigger(); },
        [&](QDialog *dialog) {
            title = dialog->windowTitle();
            fontOfDialog = dialog->font().pointSizeF();
            frame = framedOnScreen(dialog);
        }));
    QVERIFY2(!frame.isEmpty(), qPrintable(title));
    QVERIFY2(m_screen.contains(frame), qPrintable(title + u" "_s + text(frame)));
    // In the desktop's font where the screen holds it so: twice the scale on
    // 1280 x 1024 leaves 512 pixels of the program's, and グラデーション, the
    // tallest, needs 552 at 16 pt; there it takes a smaller font, down to
    // the design's.
    const bool shortScreen = m_screen.height() / m_scale < 560;
    if (command != u"SetGradient"_s || !shortScreen || fontSize <= 9)
        QCOMPARE(fontOfDialog, fontSize);
    else
        QVERIFY2(fontOfDialog < fontSize && fontOfDialog >= 9,
                 qPrintable(QString::number(fontOfDialog)));
}

QUORVANE_GUI_TEST_MAIN(tst_WindowPlaces)

#include "tst_windowplaces.moc"
