#include "ui/design.h"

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
