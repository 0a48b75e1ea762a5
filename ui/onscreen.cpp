#include "ui/onscreen.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <array>

namespace {

// The frame moved into available along one axis: start and length of the
// frame, of available.
int movedIn(int start, int length, int availableStart, int availableLength)
{
    return std::max(availableStart, std::min(start, availableStart + availableLength - length));
}

qint64 area(const QRect &rect)
{
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

// Whether the window manager has framed the window: it then knows its margins.
bool isFramed(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return handle && window->isVisible() && !handle->frameMargins().isNull();
}

// Places the window again once the window manager has framed it, the first
// time the window is on screen: the margins that placed it were a guess.
class Replacer : public QObject
{
public:
    Replacer(QWidget *window, FramePlace place, const QMargins &used)
        : QObject(window)
        , m_window(window)
        , m_place(std::move(place))
        , m_used(used)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show && m_window->windowHandle())
            m_window->windowHandle()->installEventFilter(this);
        else if (watched == m_window->windowHandle() && event->type() == QEvent::Expose &&
                 m_window->windowHandle()->isExposed()) {
            const QMargins real = m_window->windowHandle()->frameMargins();
            if (real != m_used) {
                const QRect frame = m_place(real);
                m_window->resize(
                    frame.marginsRemoved(real).size().expandedTo(m_window->minimumSize()));
                m_window->move(frame.topLeft());
            }
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    FramePlace m_place;
    QMargins m_used;
};

} // namespace

QRect keptWhole(const QRect &frame, const QRect &available)
{
    const QSize size = frame.size().boundedTo(available.size());
    return QRect(QPoint(movedIn(frame.x(), size.width(), available.x(), available.width()),
                        movedIn(frame.y(), size.height(), available.y(), available.height())),
                 size);
}

QRect besideFrame(const QRect &owner, const QSize &frame, const QRect &available, int gap,
                  const QSize &minimum)
{
    const QSize size = frame.boundedTo(available.size());
    const QSize least = minimum.isValid() ? minimum.boundedTo(size) : size;
    // The room on each side of the owner, within the screen.
    const int right = available.right() - (owner.right() + gap);
    const int left = owner.left() - gap - available.left();
    const int below = available.bottom() - (owner.bottom() + gap);
    if (right >= least.width()) {
        const int width = std::min(size.width(), right);
        return keptWhole(
            QRect(QPoint(owner.right() + 1 + gap, owner.top()), QSize(width, size.height())),
            available);
    }
    if (left >= least.width()) {
        const int width = std::min(size.width(), left);
        return keptWhole(
            QRect(QPoint(owner.left() - gap - width, owner.top()), QSize(width, size.height())),
            available);
    }
    if (below >= least.height()) {
        const int height = std::min(size.height(), below);
        return keptWhole(
            QRect(QPoint(owner.left(), owner.bottom() + 1 + gap), QSize(size.width(), height)),
            available);
    }
    // Against the edge where it covers least of the owner, the sides in the
    // same order where they cover alike; in a lower corner where a window
    // as tall as the owner covers less there than level with it.
    const int bottom = available.bottom() + 1 - size.height();
    const int rightEdge = available.right() + 1 - size.width();
    const std::array<QRect, 5> edges{
        keptWhole(QRect(QPoint(rightEdge, owner.top()), size), available),
        keptWhole(QRect(QPoint(available.left(), owner.top()), size), available),
        keptWhole(QRect(QPoint(owner.left(), bottom), size), available),
        keptWhole(QRect(QPoint(rightEdge, bottom), size), available),
        keptWhole(QRect(QPoint(available.left(), bottom), size), available)};
    return *std::min_element(
        edges.cbegin(), edges.cend(),
        [&owner](const QRect &a, const QRect &b) { return area(a & owner) < area(b & owner); });
}

QMargins frameMarginsOf(const QWidget *window)
{
    if (isFramed(window))
        return window->windowHandle()->frameMargins();
    for (const QWidget *other : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = other->windowType();
        if (other != window && (type == Qt::Window || type == Qt::Dialog) && isFramed(other))
            return other->windowHandle()->frameMargins();
    }
    const int line = QFontMetrics(QApplication::font()).height();
    return QMargins(2, 2 * line, 2, 2);
}

void placeFrame(QWidget *window, FramePlace place)
{
    // Its final size first: a layout that grows the window once it is shown
    // would make the window system place it anew, from its client area.
    window->ensurePolished();
    if (window->layout())
        window->layout()->activate();
    const QMargins margins = frameMarginsOf(window);
    const QRect frame = place(margins);
    window->resize(frame.marginsRemoved(margins).size().expandedTo(window->minimumSize()));
    window->move(frame.topLeft());
    if (!isFramed(window))
        new Replacer(window, std::move(place), margins);
}
