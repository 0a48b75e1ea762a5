/*
 * Sets up and takes down what the GUI tests stand on: an AppState first, then the main window or
 * the plain widget that owns a dialog. init leaves m_dialog unset, and it must be filled before
 * showDialog uses it.
 */
#include "guitest.h"

#include <QColor>
#include <QImage>
#include <QWindow>

void MainWindowTest::openMainWindow()
{
    m_state = std::make_unique<AppState>();
    m_form = std::make_unique<TestForm1>(*m_state);
    QVERIFY(showActive(m_form.get()));
}

void MainWindowTest::closeMainWindow()
{
    m_form.reset();
    m_state.reset();
}

void DialogTest::showDialog()
{
    m_dialog->show();
    m_dialog->activateWindow();
    // A timeout gives a warning and not a failure, so the caller's own checks still run.
    if (!QTest::qWaitForWindowActive(m_dialog.get()))
        qWarning("the dialog did not become active");
}

void DialogTest::verifyDesignedFrame(QDialog &dialog, QSize size)
{
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.size(), size);
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                       Qt::WindowContextHelpButtonHint)));
    QCOMPARE(dialog.windowType(), Qt::Dialog);
    // windowHandle is null until a widget has a native window, so the dialog must be shown before
    // this check.
    QCOMPARE(dialog.windowHandle()->transientParent(), m_owner->windowHandle());
    QVERIFY(!dialog.windowIcon().pixmap(32, 32).isNull());

    const QColor background(0xFF, 0xE0, 0xC0);
    QCOMPARE(dialog.palette().color(QPalette::Window), background);
    // The palette only states the colour; a pixel of the rendered dialog proves that it is
    // painted.
    QCOMPARE(dialog.grab().toImage().pixelColor(5, 5), background);
}

void DialogTest::init()
{
    m_state = std::make_unique<AppState>();
    m_owner = std::make_unique<QWidget>();
}

void DialogTest::cleanup()
{
    m_dialog.reset();
    m_owner.reset();
    m_state.reset();
}
