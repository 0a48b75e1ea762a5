#include "ui/designfit.h"
#include "ui/designframe.h"

#include <QEvent>
#include <QGroupBox>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

// The most room a grown control keeps from its neighbour, as Qt's layouts
// space controls; a design gap that is smaller stays as small.
constexpr int Spacing = 6;

// How two controls of one window stand to each other by design: side by
// side (one row), one above the other (one column), or neither. Controls
// that overlap by design stand in the direction they overlap least in.
enum class Relation { Beside, Above, None };

Relation relation(const QRect &a, const QRect &b)
{
    const int across = std::min(a.right(), b.right()) - std::max(a.left(), b.left()) + 1;
    const int down = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
    if (down > 0 && (across <= 0 || down > across))
        return Relation::Beside;
    if (across > 0)
        return Relation::Above;
    return Relation::None;
}

// The controls of one parent whose places follow their texts. It lives on
// the parent, and lays out the whole window from the outermost parent with
// one, so that a frame grown round its children pushes its own neighbours.
class DesignFit : public QObject
{
public:
    static DesignFit *of(QWidget *container)
    {
        for (QObject *child : container->children()) {
            if (auto *fit = dynamic_cast<DesignFit *>(child))
                return fit;
        }
        return nullptr;
    }

    static DesignFit *forContainer(QWidget *container)
    {
        if (DesignFit *fit = of(container))
            return fit;
        return new DesignFit(container);
    }

    // A control of the container: fitted, it takes the room its text needs;
    // otherwise it keeps its size and only moves when another pushes it.
    void add(QWidget *control, bool fitted)
    {
        for (Member &m : m_members) {
            if (m.control == control) {
                m.fitted = m.fitted || fitted;
                return;
            }
        }
        m_members.push_back({control, control->geometry(), fitted});
        control->installEventFilter(this);
        // A frame's children keep clear of its caption: they are its members.
        if (qobject_cast<QGroupBox *>(control)) {
            DesignFit *inner = forContainer(control);
            for (QWidget *child : control->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                inner->add(child, false);
        }
    }

    void layOutWindow()
    {
        DesignFit *outer = this;
        for (QWidget *up = outer->container()->parentWidget(); up; up = up->parentWidget()) {
            DesignFit *fit = of(up);
            if (!fit || !fit->has(outer->container()))
                break;
            outer = fit;
        }
        outer->layOut();
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            layOutWindow();
        return false;
    }

private:
    struct Member {
        QPointer<QWidget> control;
        QRect design;
        bool fitted = false;
        bool moved = false; // pushed from its design place at the last layout
    };

    explicit DesignFit(QWidget *container)
        : QObject(container)
        , m_designSize(container->size())
    {
        container->installEventFilter(this);
    }

    QWidget *container() const { return static_cast<QWidget *>(parent()); }

    bool has(const QWidget *control) const
    {
        return std::any_of(m_members.cbegin(), m_members.cend(),
                           [control](const Member &m) { return m.control == control; });
    }

    // The size each member takes, its children laid out first.
    QSize sizeOf(const Member &m)
    {
        QSize size = m.design.size();
        if (DesignFit *inner = of(m.control))
            size = size.expandedTo(inner->layOut());
        if (m.fitted)
            size = size.expandedTo(fittedSize(m.control, m.design.size()));
        return size;
    }

    // The top below which the container's members stand: a frame's caption.
    int firstTop() const
    {
        const auto *frame = qobject_cast<const QGroupBox *>(container());
        return frame ? frame->fontMetrics().height() : 0;
    }

    // Lays the members out and returns the size the container needs for
    // them, with its design margins (at most the spacing; none in a frame)
    // round them.
    QSize layOut()
    {
        std::erase_if(m_members, [](const Member &m) { return m.control.isNull(); });
        std::vector<QRect> placed;
        placed.reserve(m_members.size());
        for (Member &m : m_members)
            placed.push_back(QRect(m.design.topLeft(), sizeOf(m)));

        // Left to right, then top to bottom, each member as far as those
        // before it push it; their design gaps shrink to the spacing first.
        auto pass = [&](bool across) {
            std::vector<size_t> order(m_members.size());
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                return across ? m_members[a].design.x() < m_members[b].design.x()
                              : m_members[a].design.y() < m_members[b].design.y();
            });
            auto startOf = [&](size_t i) {
                const QRect &d = m_members[i].design;
                int start = across ? d.x() : std::max(d.y(), firstTop());
                for (size_t j : order) {
                    const QRect &before = m_members[j].design;
                    const bool earlier = across ? before.x() < d.x() : before.y() < d.y();
                    if (!earlier ||
                        relation(before, d) != (across ? Relation::Beside : Relation::Above))
                        continue;
                    const int gap = across ? d.x() - (before.right() + 1)
                                           : d.y() - (before.bottom() + 1);
                    const int end = across ? placed[j].right() + 1 : placed[j].bottom() + 1;
                    start = std::max(start, end + std::min(gap, Spacing));
                }
                return start;
            };
            for (size_t first = 0; first < order.size();) {
                // Down the window, the members of one design top are one row,
                // which moves as far as the one pushed furthest.
                size_t last = first + 1;
                while (!across && last < order.size() &&
                       m_members[order[last]].design.y() == m_members[order[first]].design.y())
                    ++last;
                int start = startOf(order[first]);
                for (size_t k = first + 1; k < last; ++k)
                    start = std::max(start, startOf(order[k]));
                for (size_t k = first; k < last; ++k) {
                    if (across)
                        placed[order[k]].moveLeft(start);
                    else
                        placed[order[k]].moveTop(start);
                }
                first = last;
            }
        };
        pass(true);
        pass(false);

        // A frame's controls may reach its edges, whose lines they stand
        // above; a window's keep the spacing from its edges.
        const int edge = qobject_cast<const QGroupBox *>(container()) ? 0 : Spacing;
        QSize needed = m_designSize;
        const QRect inside(QPoint(0, 0), m_designSize);
        for (size_t i = 0; i < m_members.size(); ++i) {
            Member &m = m_members[i];
            const QRect &d = m.design;
            const int marginRight = std::min(inside.right() - d.right(), edge);
            const int marginBottom = std::min(inside.bottom() - d.bottom(), edge);
            needed = needed.expandedTo(QSize(placed[i].right() + 1 + std::max(marginRight, 0),
                                             placed[i].bottom() + 1 + std::max(marginBottom, 0)));
            // A control moves only when pushed, so that one that the window
            // places itself (a caption that follows its box) stays where put.
            const bool pushed = placed[i].topLeft() != d.topLeft();
            if (pushed || m.moved)
                m.control->move(placed[i].topLeft());
            m.moved = pushed;
            if (m.control->size() != placed[i].size())
                m.control->resize(placed[i].size());
        }
        if (const auto *frame = qobject_cast<const QGroupBox *>(container())) {
            const int caption = frame->fontMetrics().horizontalAdvance(frame->title());
            // Inside the frame's right edge, which takes two pixels.
            needed.setWidth(std::max(needed.width(), DesignFrame::CaptionInset + caption + 2));
        }
        QWidget *window = container();
        if (window->isWindow() && window->minimumSize() == window->maximumSize() &&
            window->size() != needed)
            window->setFixedSize(needed);
        return needed;
    }

    std::vector<Member> m_members;
    QSize m_designSize;
};

} // namespace

QSize fittedSize(const QWidget *control, const QSize &design)
{
    // A label's size hint is its text's; a button's and a field's add their
    // frames and margins.
    return design.expandedTo(control->sizeHint());
}

void fitCaption(QWidget *control)
{
    DesignFit *fit = DesignFit::forContainer(control->parentWidget());
    fit->add(control, true);
    fit->layOutWindow();
}
