#include "app/form5.h"
#include "dialogs/form2.h"
#include "dialogs/form3.h"
#include "dialogs/form4.h"
#include "guitest.h"
#include "modaldialog.h"
#include "ui/design.h"
#include "ui/onscreen.h"

#include <QAction>
#include <QScreen>
#include <QTest>

// Where the dialogs open: as the design places them beside the main window,
// from wherever the main window stands, and whole on its screen.

class tst_Placement : public MainWindowTest
{
    Q_OBJECT

private slots:
    void dialogPlaceFollowsTheOwner_data();
    void dialogPlaceFollowsTheOwner();
    void dialogsOpenBesideTheMainWindow_data();
    void dialogsOpenBesideTheMainWindow();
    void keptWholeMovesInAsLittleAsItMust_data();
    void keptWholeMovesInAsLittleAsItMust();
    void besideTheOwnerWhereThereIsRoom_data();
    void besideTheOwnerWhereThereIsRoom();
};

void tst_Placement::dialogPlaceFollowsTheOwner_data()
{
    QTest::addColumn<QPoint>("design"); // the dialog's outer place, in twips
    QTest::addColumn<QRect>("owner");   // the main window's frame
    QTest::addColumn<QSize>("size");    // the dialog's frame
    QTest::addColumn<QRect>("screen");  // the owner's screen, less its panels
    QTest::addColumn<QPoint>("place");

    const QPoint form3(2430, 2775);
    const QPoint form2(2730, 2745);
    const QSize form3Size(304, 250);
    const QSize form2Size(255, 172);
    const QRect screen(0, 0, 1280, 1024);
    const QRect owner(68, 109, 492, 450); // the main window at its design place
    // At the design's place, the dialogs stand where the design put them.
    QTest::newRow("変換モード at the design place")
        << form3 << owner << form3Size << screen << QPoint(162, 185);
    QTest::newRow("About at the design place")
        << form2 << owner << form2Size << screen << QPoint(182, 183);
    // Wherever the main window is, the same offset from it.
    QTest::newRow("変換モード beside a moved window")
        << form3 << owner.translated(634, 491) << form3Size << screen << QPoint(796, 676);
    QTest::newRow("About beside a moved window")
        << form2 << QRect(702, 600, 492, 450) << form2Size << screen << QPoint(816, 674);
    // Near the screen's edges, moved in just far enough to be whole.
    QTest::newRow("kept on at the right and the bottom")
        << form3 << QRect(1100, 900, 492, 450) << form3Size << screen
        << QPoint(1280 - 304, 1024 - 250);
    QTest::newRow("kept below a top panel")
        << form2 << QRect(10, -80, 492, 450) << form2Size << QRect(0, 27, 1280, 997)
        << QPoint(124, 27);
    QTest::newRow("kept right of a side panel")
        << form2 << QRect(-120, 200, 492, 450) << form2Size << QRect(64, 0, 1216, 1024)
        << QPoint(64, 274);
    // A second monitor right of the first: on the owner's screen, not the other.
    const QRect second(1280, 0, 1920, 1080);
    QTest::newRow("on the second screen")
        << form3 << QRect(1400, 300, 492, 450) << form3Size << second << QPoint(1494, 376);
    QTest::newRow("kept off the first screen")
        << form2 << QRect(1150, 300, 492, 450) << form2Size << second << QPoint(1280, 374);
    QTest::newRow("kept off the second screen")
        << form3 << QRect(1000, 300, 492, 450) << form3Size << screen << QPoint(976, 376);
    // Larger than the screen: its top-left, title bar and all, stays on it.
    QTest::newRow("larger than the screen")
        << form3 << QRect(100, 100, 492, 450) << QSize(700, 500) << QRect(0, 0, 640, 480)
        << QPoint(0, 0);
}

void tst_Placement::dialogPlaceFollowsTheOwner()
{
    QFETCH(QPoint, design);
    QFETCH(QRect, owner);
    QFETCH(QSize, size);
    QFETCH(QRect, screen);
    QFETCH(QPoint, place);
    QCOMPARE(dialogPlace(design.x(), design.y(), owner, size, screen), place);
}

void tst_Placement::dialogsOpenBesideTheMainWindow_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QPoint>("offset"); // from the main window's frame, in pixels
    QTest::newRow("変換モード設定画面") << QStringLiteral("SetMode") << QPoint(94, 76);
    QTest::newRow("Quorvaneについて") << QStringLiteral("HelpAbout") << QPoint(114, 74);
    QTest::newRow("保存形式") << QStringLiteral("SetSave") << QPoint(62, 51);
    // Taller than the others, it stands higher.
    QTest::newRow("グラデーション") << QStringLiteral("SetGradient") << QPoint(30, -49);
}

// Opened by its command from a main window that the user has moved.
void tst_Placement::dialogsOpenBesideTheMainWindow()
{
    QFETCH(QString, command);
    QFETCH(QPoint, offset);

    QCOMPARE(m_form->frameGeometry().topLeft(), mainWindowDesignPlace().topLeft());
    m_form->move(200, 120);
    QTRY_COMPARE(m_form->frameGeometry().topLeft(), QPoint(200, 120));
    auto *action = m_form->findChild<QAction *>(command);
    QVERIFY(action);
    const QMetaObject &type = command == QLatin1String("SetMode")       ? Form3::staticMetaObject
                              : command == QLatin1String("SetSave")     ? Form4::staticMetaObject
                              : command == QLatin1String("SetGradient") ? Form5::staticMetaObject
                                                                        : Form2::staticMetaObject;
    QPoint at;
    QVERIFY(actOnModalDialog(
        type, [&] { action->trigger(); },
        [&](QDialog *dialog) {
            at = dialog->frameGeometry().topLeft();
            dialog->close();
        }));
    QCOMPARE(at, QPoint(200, 120) + offset);
}

void tst_Placement::keptWholeMovesInAsLittleAsItMust_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("kept");

    const QRect screen(0, 0, 1280, 1024);
    // The main window's frame at its design place, 492 x 450 with openbox.
    QTest::newRow("at its place on a screen that holds it")
        << QRect(68, 109, 492, 450) << screen << QRect(68, 109, 492, 450);
    // Scale 2 on 1280 x 1024 leaves 640 x 512: up by as much as it runs over.
    QTest::newRow("up at scale 2")
        << QRect(68, 109, 492, 434) << QRect(0, 0, 640, 512) << QRect(68, 78, 492, 434);
    QTest::newRow("in from the right and the bottom")
        << QRect(900, 800, 492, 450) << screen << QRect(788, 574, 492, 450);
    QTest::newRow("below a top panel, right of a side panel")
        << QRect(10, 5, 492, 450) << QRect(64, 27, 1216, 997) << QRect(64, 27, 492, 450);
    QTest::newRow("larger than the screen: as large as it")
        << QRect(68, 109, 492, 450) << QRect(0, 0, 400, 300) << QRect(0, 0, 400, 300);
    QTest::newRow("on a second screen")
        << QRect(1300, 900, 492, 450) << QRect(1280, 0, 1920, 1080) << QRect(1300, 630, 492, 450);
}

void tst_Placement::keptWholeMovesInAsLittleAsItMust()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, screen);
    QFETCH(QRect, kept);
    QCOMPARE(keptWhole(frame, screen), kept);
}

void tst_Placement::besideTheOwnerWhereThereIsRoom_data()
{
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("least");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("beside");

    const QRect main(68, 109, 492, 450);
    const QSize preview(482, 450);
    const QSize least(400, 300);
    const QRect screen(0, 0, 1280, 1024);
    QTest::newRow("right, level with it")
        << main << preview << least << screen << QRect(568, 109, 482, 450);
    // 1024 x 768: 456 pixels on the right, which hold it narrowed.
    QTest::newRow("right, narrowed to the room")
        << main << preview << least << QRect(0, 0, 1024, 768) << QRect(568, 109, 456, 450);
    QTest::newRow("left where the right has no room")
        << QRect(700, 109, 492, 450) << preview << least << screen << QRect(210, 109, 482, 450);
    QTest::newRow("below where neither side has room")
        << QRect(100, 20, 600, 300) << preview << least << QRect(0, 0, 800, 800)
        << QRect(100, 328, 482, 450);
    QTest::newRow("below, made lower to the room")
        << QRect(100, 20, 600, 300) << preview << least << QRect(0, 0, 800, 700)
        << QRect(100, 328, 482, 372);
    // No room anywhere: at the edge where it covers least of the owner, in
    // a lower corner where that covers less than level with it.
    QTest::newRow("over it in the lower right corner")
        << main << preview << QSize(470, 300) << QRect(0, 0, 1024, 768)
        << QRect(542, 318, 482, 450);
    QTest::newRow("over it in the lower left corner")
        << QRect(400, 109, 560, 450) << preview << preview << QRect(0, 0, 1024, 768)
        << QRect(0, 318, 482, 450);
    QTest::newRow("over it at the right edge, level with an owner at the bottom")
        << QRect(68, 318, 492, 450) << preview << QSize(470, 300) << QRect(0, 0, 1024, 768)
        << QRect(542, 318, 482, 450);
    QTest::newRow("over it at the bottom edge, an owner as wide as the screen")
        << QRect(0, 109, 1024, 400) << preview << least << QRect(0, 0, 1024, 768)
        << QRect(0, 318, 482, 450);
    QTest::newRow("scale 2 on 1280 x 1024") << QRect(68, 78, 492, 434) << QSize(482, 434) << least
                                            << QRect(0, 0, 640, 512) << QRect(158, 78, 482, 434);
    QTest::newRow("whole on the screen, title bar and all, when taller than it")
        << main << QSize(482, 900) << least << screen.adjusted(0, 0, 0, -300)
        << QRect(568, 0, 482, 724);
}

// Where the preview and the help window open beside the main window.
void tst_Placement::besideTheOwnerWhereThereIsRoom()
{
    QFETCH(QRect, owner);
    QFETCH(QSize, frame);
    QFETCH(QSize, least);
    QFETCH(QRect, screen);
    QFETCH(QRect, beside);
    const QRect placed = besideFrame(owner, frame, screen, 8, least);
    QCOMPARE(placed, beside);
    QVERIFY(screen.contains(placed));
}

QUORVANE_GUI_TEST_MAIN(tst_Placement)

#include "tst_placement.moc"
