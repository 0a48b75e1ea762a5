#pragma once

#include "app/form1.h"
#include "fakecommondialog.h"

#include <QTest>

#include <QQueue>
#include <QStringList>

// The main window as the GUI tests drive it: with the dialog double, and an
// end of the program that is counted instead of leaving the test, and error
// messages that are recorded instead of waiting in a modal box.
class TestForm1 : public Form1
{
public:
    explicit TestForm1(AppState &state)
        : Form1(state, std::make_unique<FakeCommonDialog>())
    {}

    FakeCommonDialog &dialog() const { return static_cast<FakeCommonDialog &>(*CommonDialog1); }

    // Waits until the load or the save that runs has ended, as the window's
    // events go on; false if it has not within 30 s.
    bool waitForCommand()
    {
        return QTest::qWaitFor([this] { return !isRunningCommand(); }, 30000);
    }

    int endCount = 0;
    QStringList errors;          // every message a command showed
    QStringList notices;         // every notice of a command that went through
    bool realErrorBoxes = false; // also show them in the real box
    // The answers to the question about a copy that an interrupted save
    // left beside a file to load, and the questions asked; a question with
    // no answer queued is cancelled.
    QQueue<LeftCopyAnswer> leftCopyAnswers;
    QStringList leftCopyQuestions;

protected:
    void endProgram() override { ++endCount; }
    void showError(const QString &message, const QString &path) override
    {
        errors << message;
        if (realErrorBoxes)
            Form1::showError(message, path);
    }
    LeftCopyAnswer askAboutLeftCopy(const QString &message, const QString &path) override
    {
        leftCopyQuestions << message;
        if (realErrorBoxes)
            return Form1::askAboutLeftCopy(message, path);
        return leftCopyAnswers.isEmpty() ? LeftCopyAnswer::Cancel : leftCopyAnswers.dequeue();
    }
    void showNotice(const QString &message, const QString &) override { notices << message; }
};

// Shows a window and makes it the active one, as a desktop does when a
// program starts; false if either does not happen in time.
inline bool showActive(QWidget *window)
{
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}
