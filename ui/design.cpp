#include "ui/design.h"

#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QPixmapCache>
#include <QWidget>

#include <cmath>

QColor toQColor(const ColourComponents &colour)
{
    return QColor(colour.red, colour.green, colour.blue);
}

ColourComponents fromQColor(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    return {rgb.red(), rgb.green(), rgb.blue()};
}

QRect fromTwips(int left, int top, int width, int height)
{
    auto px = [](int twips) { return static_cast<int>(std::nearbyint(twips / 15.0)); };
    return QRect(px(left), px(top), px(width), px(height));
}

void setBackgroundColour(QWidget *control, const QColor &colour, const QColor &text)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::WindowText, text);
    control->setPalette(palette);
    control->setAutoFillBackground(true);
}

void setFieldColours(QWidget *field, const QColor &base, const QColor &text)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Text, text);
    field->setPalette(palette);
}

namespace {

// Lives on the control it fits and refits it when its font or style changes.
class CaptionFit : public QObject
{
public:
    explicit CaptionFit(QWidget *control)
        : QObject(control)
        , m_design(control->size())
    {
        control->installEventFilter(this);
        fit(control);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            fit(static_cast<QWidget *>(watched));
        return false;
    }

private:
    void fit(QWidget *control) const
    {
        const QSize needed = control->sizeHint();
        QSize size = m_design;
        size.setWidth(std::max(size.width(), needed.width()));
        const auto *label = qobject_cast<const QLabel *>(control);
        if (label && (label->alignment() & Qt::AlignTop))
            size.setHeight(std::max(size.height(), needed.height()));
        control->resize(size);
    }

    QSize m_design;
};

} // namespace

void fitCaption(QWidget *control)
{
    new CaptionFit(control);
}

QIcon programIcon()
{
    // Every size the assets hold, so a task switcher or a dock shows it sharp.
    // The cache keeps the pictures as long as the application lives, and they
    // are loaded again should the cache ever drop them.
    QIcon icon;
    for (const char *name :
         {"quorvane", "quorvane-48", "quorvane-64", "quorvane-128", "quorvane-256"}) {
        const QString file = QStringLiteral(":/assets/%1.png").arg(QLatin1String(name));
        QPixmap picture;
        if (!QPixmapCache::find(file, &picture) && picture.load(file))
            QPixmapCache::insert(file, picture);
        icon.addPixmap(picture);
    }
    return icon;
}
