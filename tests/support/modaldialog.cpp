#include "modaldialog.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>

void whenModalDialogShows(const QMetaObject &type, std::function<void(QDialog *)> act)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(10);
    const QDeadlineTimer deadline(5000);
    QObject::connect(poll, &QTimer::timeout, [poll, &type, act, deadline] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *dialog = qobject_cast<QDialog *>(type.cast(modal));
        const bool up = dialog && dialog->isVisible() && dialog->isActiveWindow();
        if (!up && !deadline.hasExpired()) {
            if (dialog && dialog->isVisible())
                dialog->activateWindow(); // an X server without a window manager waits for it
            return;
        }
        poll->stop();
        poll->deleteLater();
        if (!dialog) {
            if (modal)
                modal->close();
            return;
        }
        act(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    poll->start();
}
