#pragma once

#include "core/backgroundjob.h"
#include "files/filemessages.h"
#include "files/fileresult.h"

#include <QAction>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QString>

class QTimer;

// What a window shows of the job of one of its commands (a load, a save).
// Until the job ends the window takes no input, as under a modal dialog: its
// keys, clicks, wheel and drops are dropped and its shortcuts run nothing,
// while it paints and its close box works; the actions let through (終了)
// still run from their keys. Once the job has taken ShownAfter, a modal
// progress dialog over the window tells how far it has come, and its
// キャンセル, Esc or close box cancels the job. All of it goes when the job
// ends, the window active again and the focus where it was, so that nothing
// a user does can start a command inside another.
class JobProgress : public QObject
{
    Q_OBJECT
public:
    static constexpr int ShownAfter = 300; // milliseconds

    // Watches the job, to which it belongs, for window; label tells what the
    // job does.
    static JobProgress *watch(BackgroundJob *job, QWidget *window, const QString &label,
                              const QList<QAction *> &letThrough = {});

    ~JobProgress() override;

    // The dialog, once it is shown.
    QProgressDialog *dialog() const { return m_dialog; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    JobProgress(BackgroundJob *job, QWidget *window, const QString &label,
                const QList<QAction *> &letThrough);
    bool inWindow(QObject *object) const;
    void showDialog();
    void stopWatching();

    QPointer<BackgroundJob> m_job;
    QPointer<QWidget> m_window;
    QString m_label;
    QList<QPointer<QAction>> m_letThrough;
    QTimer *m_showTimer;
    QPointer<QProgressDialog> m_dialog;
    QPointer<QProgressBar> m_bar;
    int m_steps = 0;
    bool m_ended = false;
};

// What a file command tells of its job when the job did not come to the
// command's own result: nothing for a cancel (an empty error), memory short,
// or what went wrong.
FileResult unfinishedCommand(FileCommand command, const QString &path, BackgroundJob::End end,
                             const QString &failure);
// What the job of a file command that returns a FileResult came to: that
// result when the job is done, else as unfinishedCommand tells it.
FileResult commandResult(FileCommand command, const QString &path,
                         BackgroundJob::Outcome<FileResult> &&outcome);
