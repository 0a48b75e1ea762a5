#include "ui/design.h"

#include <QKeyEvent>
#include <QPixmap>
#include <QPixmapCache>
#include <QWidget>

#include <cmath>

QRect fromTwips(int left, int top, int width, int height)
{
    auto px = [](int twips) { return static_cast<int>(std::nearbyint(twips / 15.0)); };
    return QRect(px(left), px(top), px(width), px(height));
}

void setBackgroundColour(QWidget *control, const QColor &colour)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::Window, colour);
    control->setPalette(palette);
    control->setAutoFillBackground(true);
}

QIcon programIcon()
{
    // The cache keeps the picture as long as the application lives, and it
    // is loaded again should the cache ever drop it.
    const QString file = QStringLiteral(":/assets/quorvane.png");
    QPixmap picture;
    if (!QPixmapCache::find(file, &picture) && picture.load(file))
        QPixmapCache::insert(file, picture);
    return QIcon(picture);
}

bool typesCharacter(const QKeyEvent *event)
{
    if (event->text().isEmpty())
        return false;
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
    case Qt::Key_Escape:
        return false;
    default:
        break;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool altGr =
        modifiers.testFlag(Qt::ControlModifier) && modifiers.testFlag(Qt::AltModifier);
    return altGr || !(modifiers & (Qt::ControlModifier | Qt::MetaModifier));
}
