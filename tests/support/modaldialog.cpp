#include "modaldialog.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>

bool actOnModalDialog(const QMetaObject &type, const std::function<void()> &show,
                      const std::function<void(QDialog *)> &act)
{
    bool acted = false;
    const QDeadlineTimer deadline(5000);
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *dialog = qobject_cast<QDialog *>(type.cast(modal));
        const bool up = dialog && dialog->isVisible() && dialog->isActiveWindow();
        if (!up && !deadline.hasExpired()) {
            if (dialog && dialog->isVisible())
                dialog->activateWindow(); // an X server without a window manager waits for it
            return;
        }
        // Stopped first: the act may run the event loop, which would come back here.
        poll.stop();
        if (!dialog) {
            if (modal)
                modal->close();
            return;
        }
        acted = true;
        act(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    poll.start();
    show();
    return acted;
}
