#include "guitest.h"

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
    if (!QTest::qWaitForWindowActive(m_dialog.get()))
        qWarning("the dialog did not become active");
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
