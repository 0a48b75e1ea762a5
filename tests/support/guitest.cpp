/*
 * Builds and tears down the fixtures of the window and dialog tests, and holds the checks those
 * tests share. For each test function, init() makes a fresh state, with the window or the dialog's
 * owner on top of it, and cleanup() takes them down in the reverse order. The checks use QTest
 * macros, which on failure return from the helper alone: the calling test runs on unless it looks
 * for the failure itself.
 */
#include "guitest.h"

#include "ui/boxtext.h"

#include <QAbstractButton>
#include <QColor>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTextDocumentFragment>
#include <QWindow>

#include <algorithm>

void MainWindowTest::openMainWindow()
{
    m_state = std::make_unique<AppState>();
    m_form = std::make_unique<TestForm1>(*m_state);
    QVERIFY(showActive(m_form.get()));
}

void MainWindowTest::closeMainWindow()
{
    // The window was built on a reference to the state, so it has to go first.
    m_form.reset();
    m_state.reset();
}

void DialogTest::showDialog()
{
    m_dialog->show();
    m_dialog->activateWindow();
    // Only a warning, since openDialog() hands the dialog back either way.
    if (!QTest::qWaitForWindowActive(m_dialog.get()))
        qWarning("the dialog did not become active");
}

void DialogTest::verifyDesignedFrame(QDialog &dialog, QSize size)
{
    // Equal minimum and maximum sizes are what keep the user from resizing the frame.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.size(), size);
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                       Qt::WindowContextHelpButtonHint)));
    QCOMPARE(dialog.windowType(), Qt::Dialog);
    QCOMPARE(dialog.windowHandle()->transientParent(), m_owner->windowHandle());
    QVERIFY(!dialog.windowIcon().pixmap(32, 32).isNull());

    const QColor background(0xFF, 0xE0, 0xC0);
    QCOMPARE(dialog.palette().color(QPalette::Window), background);
    // The palette only names the colour; a pixel near the corner of the rendered dialog shows that
    // it is really painted.
    QCOMPARE(dialog.grab().toImage().pixelColor(5, 5), background);

    const QList<QPushButton *> buttons = dialog.findChildren<QPushButton *>();
    QVERIFY(!buttons.isEmpty());
    for (const QPushButton *button : buttons) {
        QVERIFY(!button->isDefault());
        // Qt turns autoDefault on for push buttons in a dialog, so it has to be switched off for
        // each one.
        QVERIFY(!button->autoDefault());
    }
}

void DialogTest::verifyDesignedControl(QDialog &dialog, const QString &name, QRect place,
                                       const QString &caption, const QString &parent)
{
    const auto *control = dialog.findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QRect shown = place;
    // Check boxes and radio buttons may grow in width only: a place 100 wide with a hint of 120 is
    // expected at 120, its height unchanged. Push buttons must match the place exactly.
    if (qobject_cast<const QAbstractButton *>(control) &&
        !qobject_cast<const QPushButton *>(control))
        shown.setWidth(std::max(place.width(), control->sizeHint().width()));
    if (qobject_cast<const QLabel *>(control))
        shown.setSize(place.size().expandedTo(control->sizeHint()));
    // Mapping to the dialog makes place count from the dialog's corner even for a control inside a
    // frame.
    QCOMPARE(QRect(control->mapTo(&dialog, QPoint(0, 0)), control->size()), shown);
    const char *text = qobject_cast<const QGroupBox *>(control) ? "title" : "text";
    QCOMPARE(control->property(text).toString(), caption);
    QVERIFY(!control->accessibleName().isEmpty());
    QVERIFY(dialog.rect().contains(control->mapTo(&dialog, control->rect().bottomRight())));
    // A control in a frame is whole inside it.
    if (control->parentWidget() != &dialog)
        QVERIFY(control->parentWidget()->rect().contains(control->geometry()));
}

void DialogTest::addEnterRows(const QList<const char *> &controls)
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<int>("result"); // -1: the dialog stays open

    // Each key gives one row per control and two for the buttons, so three controls make ten rows.
    for (bool keypad : {false, true}) {
        const char *key = keypad ? "keypad Enter" : "Enter";
        for (const char *focus : controls)
            QTest::addRow("%s on %s", key, focus) << QString::fromLatin1(focus) << keypad << -1;
        QTest::addRow("%s on 変更する", key)
            << QStringLiteral("Command1") << keypad << int(QDialog::Accepted);
        QTest::addRow("%s on 変更しない", key)
            << QStringLiteral("Command2") << keypad << int(QDialog::Rejected);
    }
}

QString textOf(QWidget *control)
{
    if (auto *box = qobject_cast<QPlainTextEdit *>(control))
        return boxText(box);
    if (auto *field = qobject_cast<QLineEdit *>(control))
        return field->text();
    return QString();
}

QString selectionOf(QWidget *control)
{
    // Going through the fragment gives line breaks as "\n", where the cursor's selectedText()
    // would give U+2029.
    if (auto *box = qobject_cast<QPlainTextEdit *>(control))
        return box->textCursor().selection().toPlainText();
    if (auto *field = qobject_cast<QLineEdit *>(control))
        return field->selectedText();
    return QString();
}

void pressEnterOn(QWidget &window, const QString &name, bool keypad)
{
    auto *control = window.findChild<QWidget *>(name);
    QVERIFY(control);
    control->setFocus(Qt::TabFocusReason);
    // Focus may arrive only once events are processed, and a key sent earlier would test the wrong
    // state.
    QTRY_COMPARE(QApplication::focusWidget(), control);
    // Qt tells the two keys apart: the main one is Key_Return, the keypad's is Key_Enter with the
    // keypad modifier.
    if (keypad)
        QTest::keyClick(control, Qt::Key_Enter, Qt::KeypadModifier);
    else
        QTest::keyClick(control, Qt::Key_Return);
}

void DialogTest::verifyCancelled(QDialog &dialog, QPushButton *apply, QPushButton *cancel,
                                 const QString &how)
{
    // Set up before the cancelling, so that a click on apply caused by it is counted.
    QSignalSpy applied(apply, &QPushButton::clicked);
    if (how == QLatin1String("button")) {
        QTest::mouseClick(cancel, Qt::LeftButton);
    } else if (how == QLatin1String("close")) {
        // Closing the QWindow takes the path of the title bar's close box, through the dialog's
        // close event.
        dialog.windowHandle()->close();
    } else {
        auto *focus = dialog.findChild<QWidget *>(how);
        QVERIFY(focus);
        focus->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), focus);
        QTest::keyClick(focus, Qt::Key_Escape);
    }
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(applied.size(), 0);
}

void DialogTest::init()
{
    m_state = std::make_unique<AppState>();
    m_owner = std::make_unique<QWidget>();
}

void DialogTest::cleanup()
{
    // The owner is the dialog's parent and would delete it as a child, leaving m_dialog to delete
    // it again, so the dialog goes first. The state it refers to goes last.
    m_dialog.reset();
    m_owner.reset();
    m_state.reset();
}
