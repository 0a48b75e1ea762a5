#include "app/scrollbarstyle.h"

#include <QApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionComplex>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace {

// Qt 6.4's raster engine hands every blend of 96 spans or more to its thread
// pool and waits for it to finish. A fill gives a span a row, and without a
// clip rectangle a thin translucent line gives one a pixel. Fusion draws a
// scroll bar with such fills and lines along its whole length, so each
// scroll bar as long as a text box woke the pool and waited for it dozens of
// times a paint: that alone cost the main window more than drawing
// everything else in it.
//
// Here the scroll bar is drawn into an image in bands of rows, each band
// under a clip rectangle; no blend then gets near 96 spans and nothing leaves
// this thread. An image keeps the bands apart, because Fusion replaces the
// clip with its own for parts of the drawing. The opaque result goes to the
// window as a plain copy, the same pixels Fusion draws there itself. Where
// that cannot be sure, as on a scaled screen, Fusion draws in place.
class BandedScrollBarStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override
    {
        if (control != CC_ScrollBar || !drawInBands(option, painter, widget))
            QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

private:
    // Rows a band: well under the 96.
    static constexpr int BandRows = 64;

    // False, having drawn nothing, where a copy could differ from drawing in
    // place: another paint engine, a blend other than plain "over", a scale
    // (lines then become shapes, cut differently at the edge of a band), a
    // fractional position, or a scroll bar that leaves anything behind it
    // showing.
    bool drawInBands(const QStyleOptionComplex *option, QPainter *painter,
                     const QWidget *widget) const
    {
        const QRect rect = option->rect;
        const QPaintEngine *engine = painter->paintEngine();
        if (rect.isEmpty() || !engine || engine->type() != QPaintEngine::Raster ||
            painter->opacity() != 1.0 ||
            painter->compositionMode() != QPainter::CompositionMode_SourceOver ||
            painter->device()->devicePixelRatio() != 1.0)
            return false;
        const QTransform device = painter->deviceTransform();
        if (device.type() > QTransform::TxTranslate || device.dx() != std::floor(device.dx()) ||
            device.dy() != std::floor(device.dy()))
            return false;

        QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        for (int top = 0; top < rect.height(); top += BandRows) {
            const int height = std::min(BandRows, rect.height() - top);
            QImage band(image.scanLine(top), image.width(), height, image.bytesPerLine(),
                        image.format());
            QPainter bandPainter(&band);
            bandPainter.setRenderHints(painter->renderHints());
            bandPainter.setLayoutDirection(painter->layoutDirection());
            bandPainter.setFont(painter->font());
            bandPainter.setPen(painter->pen());
            bandPainter.setBrush(painter->brush());
            bandPainter.setClipRect(band.rect());
            bandPainter.translate(-rect.left(), -rect.top() - top);
            QProxyStyle::drawComplexControl(CC_ScrollBar, option, &bandPainter, widget);
        }

        QRgb common = ~QRgb(0); // the bits that every pixel has set
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            common = std::accumulate(line, line + image.width(), common, std::bit_and<QRgb>());
        }
        if (qAlpha(common) != 255)
            return false;
        // Opaque, so the same pixels without alpha: copied, not blended.
        image.reinterpretAsFormat(QImage::Format_RGB32);
        painter->drawImage(rect.topLeft(), image);
        return true;
    }
};

} // namespace

void useBandedScrollBarStyle(QScrollBar *bar)
{
    // Only over Fusion, whose scroll bars are known to come out the same.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        return;
    // One for the whole program, made on first use and gone with it.
    static QPointer<QStyle> style;
    if (!style) {
        style = new BandedScrollBarStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        style->setParent(qApp);
    }
    bar->setStyle(style);
}
