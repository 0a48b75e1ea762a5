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

QRect besideFrame(const QRect &owner, const QSize &frame, const QRect &available, int gap)
{
    const QSize size = frame.boundedTo(available.size());
    const QRect right(QPoint(owner.right() + 1 + gap, owner.top()), size);
    const QRect left(QPoint(owner.left() - gap - size.width(), owner.top()), size);
    const QRect below(QPoint(owner.left(), owner.bottom() + 1 + gap), size);
    // Whole on its side of the owner: moved in along that side only.
    for (const QRect &side : {right, left}) {
        if (side.left() >= available.left() && side.right() <= available.right())
            return keptWhole(side, available);
    }
    if (below.top() >= available.top() && below.bottom() <= available.bottom())
        return keptWhole(below, available);
    // Against the edge where it covers least of the owner, the sides in the
    // same order where they cover alike.
    const std::array<QRect, 3> edges{keptWhole(right.translated(available.width(), 0), available),
                                     keptWhole(left.translated(-available.width(), 0), available),
                                     keptWhole(below.translated(0, available.height()), available)};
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
