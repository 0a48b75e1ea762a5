#include "app/form5.h"
#include "dialogs/form2.h"
#include "dialogs/form3.h"
#include "dialogs/form4.h"
#include "guitest.h"
#include "modaldialog.h"
#include "ui/design.h"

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

QUORVANE_GUI_TEST_MAIN(tst_Placement)

#include "tst_placement.moc"
