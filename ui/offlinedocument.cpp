/*
 * Answers resource requests by their type alone, never reading the URL.
 */
#include "ui/offlinedocument.h"

#include <QImage>

QVariant OfflineDocument::loadResource(int type, const QUrl &)
{
    if (type == ImageResource) {
        // Built at the first picture request, then shared.
        static const QImage Nothing = [] {
            QImage pixel(1, 1, QImage::Format_ARGB32);
            pixel.fill(Qt::transparent);
            return pixel;
        }();
        return Nothing;
    }
    return {};
}
