#include "windowtiming.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

namespace {

// Notes a paint of the watched widget or of any widget inside it.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *widget)
        : m_widget(widget)
    {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            (watched == m_widget || m_widget->isAncestorOf(static_cast<QWidget *>(watched))))
            painted = true;
        return false;
    }

private:
    QWidget *m_widget;
};

} // namespace

void syncWithServer()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t *connection = x11->connection();
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

double secondsUntilShown(QWidget *window, const std::function<void()> &action)
{
    PaintWatch watch(window);
    QElapsedTimer clock;
    clock.start();
    action();
    syncWithServer();
    qint64 end = clock.nsecsElapsed();
    // What the action left to paint, and what the server then asks to be
    // painted again (the place of a dialog that closed), until a pass of the
    // event loop paints nothing more.
    for (;;) {
        watch.painted = false;
        QCoreApplication::processEvents();
        if (!watch.painted)
            break;
        syncWithServer();
        end = clock.nsecsElapsed();
    }
    return end / 1e9;
}

void settle(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    syncWithServer();
}
