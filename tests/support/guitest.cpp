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
