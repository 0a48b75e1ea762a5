#include "ui/design.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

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

QRect mainWindowDesignPlace()
{
    return fromTwips(1020, 1635, 7470, 6570);
}

QPoint dialogPlace(int left, int top, const QRect &ownerFrame, const QSize &frameSize,
                   const QRect &available)
{
    const QRect design = fromTwips(left, top, 0, 0);
    QPoint place = ownerFrame.topLeft() + design.topLeft() - mainWindowDesignPlace().topLeft();
    // Whole on the screen where it can be; its top-left first where it cannot.
    place.setX(
        std::max(available.left(), std::min(place.x(), available.right() + 1 - frameSize.width())));
    place.setY(std::max(available.top(),
                        std::min(place.y(), available.bottom() + 1 - frameSize.height())));
    return place;
}

void placeBesideOwner(QWidget *dialog, int left, int top)
{
    const QWidget *owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (!owner) {
        dialog->move(fromTwips(left, top, 0, 0).topLeft());
        return;
    }
    // The dialog has no frame before it is shown: its frame will be as much
    // larger than it as the owner's is.
    const QSize frames = owner->frameGeometry().size() - owner->size();
    const QRect screen = owner->screen()->availableGeometry();
    // On a screen too short for it in the desktop's font (a large font at a
    // large scale) it takes the largest font in which it is whole there, but
    // none smaller than the design's: its captions grow and shrink with it.
    QFont font = dialog->font();
    while (dialog->height() + frames.height() > screen.height() &&
           font.pointSizeF() > DesignFontSize) {
        font.setPointSizeF(std::max(DesignFontSize, font.pointSizeF() - 0.5));
        dialog->setFont(font);
    }
    dialog->move(
        dialogPlace(left, top, owner->frameGeometry(), dialog->size() + frames, screen));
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

void setIndicatorColours(QWidget *control, const QColor &background)
{
    // The style's own light colours for the indicator's shading and outline,
    // not the desktop's.
    QPalette palette = control->style()->standardPalette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    // Greyed where it cannot be chosen, as a frame's caption is: the caption
    // and the mark grey, the indicator on the background.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, DisabledText);
    palette.setColor(QPalette::Disabled, QPalette::Text, DisabledText);
    palette.setColor(QPalette::Disabled, QPalette::Base, background);
    control->setPalette(palette);
}

QPixmap designPicture(const QString &name, qreal ratio)
{
    // The pictures the assets hold for each ratio, smallest first.
    static const std::pair<qreal, const char *> drawn[] = {
        {1, ".bmp"}, {1.5, "@1.5x.png"}, {2, "@2x.png"}, {3, "@3x.png"}};
    auto chosen = std::cbegin(drawn);
    while (chosen->first < ratio - 0.01 && std::next(chosen) != std::cend(drawn))
        ++chosen;
    const QString file = QStringLiteral(":/assets/") + name + QLatin1String(chosen->second);
    QPixmap picture;
    if (!QPixmapCache::find(file, &picture) && picture.load(file)) {
        picture.setDevicePixelRatio(chosen->first);
        QPixmapCache::insert(file, picture);
    }
    return picture;
}

void drawDesignPicture(QPainter &painter, QPoint at, const QString &name)
{
    // The device pixels to the pixel where it lands: the screen's, or those
    // of a picture that the window is drawn into.
    const qreal ratio = painter.deviceTransform().m11();
    const QPixmap picture = designPicture(name, ratio);
    // Scaled down from a larger ratio only: smoothly.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, picture.devicePixelRatio() != ratio);
    painter.drawPixmap(at, picture);
    painter.restore();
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
