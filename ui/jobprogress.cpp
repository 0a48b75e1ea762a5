#include "ui/jobprogress.h"

#include "core/backgroundjob.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <QWindow>

JobProgress *JobProgress::watch(BackgroundJob *job, QWidget *window, const QString &label,
                                const QList<QAction *> &letThrough)
{
    return new JobProgress(job, window, label, letThrough);
}

JobProgress::JobProgress(BackgroundJob *job, QWidget *window, const QString &label,
                         const QList<QAction *> &letThrough)
    : QObject(job)
    , m_job(job)
    , m_window(window)
    , m_label(label)
    , m_showTimer(new QTimer(this))
{
    for (QAction *action : letThrough)
        m_letThrough << action;
    m_showTimer->setSingleShot(true);
    m_showTimer->setInterval(ShownAfter);
    connect(m_showTimer, &QTimer::timeout, this, &JobProgress::showDialog);
    connect(job, &BackgroundJob::progressed, this, [this](int steps) {
        m_steps = steps;
        if (m_bar)
            m_bar->setValue(steps);
    });
    connect(job, &BackgroundJob::ended, this, &JobProgress::stopWatching);
    qApp->installEventFilter(this);
    m_showTimer->start();
}

// Gone before the job's end, with its window: nothing is activated.
JobProgress::~JobProgress()
{
    m_window = nullptr;
    stopWatching();
}

bool JobProgress::inWindow(QObject *object) const
{
    if (!m_window)
        return false;
    if (object->isWidgetType())
        return static_cast<QWidget *>(object)->window() == m_window;
    if (object->isWindowType())
        return object == m_window->windowHandle();
    return false;
}

bool JobProgress::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Shortcut: {
        // A shortcut of the window: a menu item's or an access key's.
        if (QApplication::activeWindow() != m_window)
            return false;
        for (const QPointer<QAction> &action : std::as_const(m_letThrough)) {
            if (action == watched)
                return false;
        }
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
        if (!inWindow(watched))
            return false;
        // Refused: the drag shows that nothing can be dropped here now.
        static_cast<QDropEvent *>(event)->ignore();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        // Left unaccepted, a key's override still lets the shortcuts be
        // looked up: those let through run, the others are dropped above.
        return inWindow(watched);
    default:
        return false;
    }
}

void JobProgress::showDialog()
{
    if (m_ended || !m_window)
        return;
    auto *dialog = new QProgressDialog(m_window);
    // Its own bar, set directly: the dialog's setValue runs the event loop
    // inside the caller while the dialog is modal.
    auto *bar = new QProgressBar(dialog);
    bar->setRange(0, BackgroundJob::ProgressSteps);
    bar->setValue(m_steps);
    dialog->setBar(bar);
    dialog->setLabelText(m_label);
    dialog->setCancelButtonText(QStringLiteral("キャンセル"));
    dialog->setWindowTitle(m_window->windowTitle());
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    for (const QPointer<QAction> &action : std::as_const(m_letThrough)) {
        if (action)
            dialog->addAction(action);
    }
    connect(dialog, &QProgressDialog::canceled, m_job, &BackgroundJob::cancel);
    connect(dialog, &QDialog::rejected, m_job, &BackgroundJob::cancel);
    m_dialog = dialog;
    m_bar = bar;
    dialog->show();
}

void JobProgress::stopWatching()
{
    if (m_ended)
        return;
    m_ended = true;
    qApp->removeEventFilter(this);
    m_showTimer->stop();
    if (m_dialog) {
        // It may be inside its own signal: it goes once that is over. Its
        // Esc or its close box hid it already, while it was the active
        // window: the window it stood over is active again.
        const bool wasActive = m_dialog->isActiveWindow() || !QApplication::activeWindow();
        m_dialog->disconnect(this);
        if (m_job)
            m_dialog->disconnect(m_job);
        m_dialog->hide();
        m_dialog->deleteLater();
        if (wasActive && m_window)
            m_window->activateWindow();
    }
}

FileResult unfinishedCommand(FileCommand command, const QString &path, BackgroundJob::End end,
                             const QString &failure)
{
    switch (end) {
    case BackgroundJob::End::Done:
    case BackgroundJob::End::Cancelled:
        return FileResult::failure(QString());
    case BackgroundJob::End::ShortOfMemory:
        return outOfMemory(command, path);
    case BackgroundJob::End::Failed:
        break;
    }
    return commandFailure(
        command, path,
        failure.isEmpty() ? QStringLiteral("思いがけないエラーが起きました。")
                          : QStringLiteral("思いがけないエラーが起きました（%1）。").arg(failure));
}

FileResult commandResult(FileCommand command, const QString &path,
                         BackgroundJob::Outcome<FileResult> &&outcome)
{
    if (outcome.end == BackgroundJob::End::Done)
        return std::move(*outcome.value);
    return unfinishedCommand(command, path, outcome.end, outcome.failure);
}
