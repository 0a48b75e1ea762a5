#pragma once

#include "app/startup.h"
#include "gradient/appstate.h"
#include "testform1.h"

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QObject>
#include <QPushButton>
#include <QRect>
#include <QTest>

#include <memory>
#include <utility>

// The main() of every GUI test: the application set up as the program sets
// itself up (its names, the design's fonts, Japanese for Qt's dialogs, no
// settings file), with Qt's own dialogs rather than the desktop's, which a
// test could not drive.
#define QUORVANE_GUI_TEST_MAIN(TestClass)                                                          \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QApplication app(argc, argv);                                                              \
        setUpApplication();                                                                        \
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);                               \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

// The text of a box, as the box's text reads, or of a field, and its
// selection; empty for another control.
QString textOf(QWidget *control);
QString selectionOf(QWidget *control);

// Types Enter, or keypad Enter, on the control of window named name, once
// it has the focus.
void pressEnterOn(QWidget &window, const QString &name, bool keypad);

// The fixture of the tests that drive the main window: every test function
// gets a state and a window of its own, the window shown and active. A test
// that needs more around each function declares its own init() and cleanup()
// and calls openMainWindow() and closeMainWindow() from them.
class MainWindowTest : public QObject
{
    Q_OBJECT
protected:
    void openMainWindow();
    void closeMainWindow();

    std::unique_ptr<AppState> m_state;
    std::unique_ptr<TestForm1> m_form;

private slots:
    void init() { openMainWindow(); }
    void cleanup() { closeMainWindow(); }
};

// The fixture of the tests of one settings dialog: every test function gets
// a state of its own and a window that owns the dialog; openDialog() builds
// the dialog anew on that state, as its menu command does, shown and active.
class DialogTest : public QObject
{
    Q_OBJECT
protected:
    // What the dialog takes beside the state, before its owner, comes in more.
    template <typename Dialog, typename... More> Dialog *openDialog(More &&...more)
    {
        auto *dialog = new Dialog(*m_state, std::forward<More>(more)..., m_owner.get());
        m_dialog.reset(dialog);
        showDialog();
        return dialog;
    }

    // Checks the look both settings dialogs share: a fixed frame of the
    // given size with a close box only, a dialog that belongs to its owner,
    // the program's icon and the design's background; no button is the
    // default, so that Enter presses the focused one only.
    void verifyDesignedFrame(QDialog &dialog, QSize size);

    // Checks a control of a settings dialog against its design: its parent,
    // its place on the dialog (a caption beside an indicator, or a label,
    // as large as its text needs), its caption, a name for a screen reader,
    // and all of it inside the client area and inside its frame.
    static void verifyDesignedControl(QDialog &dialog, const QString &name, QRect place,
                                      const QString &caption, const QString &parent);

    // The rows of a test of Enter, and of Enter on the keypad, on each of the
    // controls named (the dialog stays open, result -1) and on the two
    // buttons, which accept and reject the dialog.
    static void addEnterRows(const QList<const char *> &controls);

    // Cancels the dialog as how says: "button" clicks cancel, "close" closes
    // its window, any other is the name of the control on which Escape is
    // typed; then checks that the dialog is gone, rejected, and that apply
    // was never clicked.
    static void verifyCancelled(QDialog &dialog, QPushButton *apply, QPushButton *cancel,
                                const QString &how);

    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QWidget> m_owner;

private:
    void showDialog();

    std::unique_ptr<QDialog> m_dialog;

private slots:
    void init();
    void cleanup();
};
