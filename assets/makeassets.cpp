// Draws Quorvane's pictures into the folder given as the only argument: the program icon
// (32 x 32 in 16 colours, plus full-colour copies for desktop launchers), the About box's
// title picture and the picture hidden behind its counter game (both 256-colour BMPs, and
// 256-colour PNGs of them drawn again at 1.5, 2 and 3 times the pixels for high-density
// screens).
// It is run by hand when a picture changes; its output is committed beside this source.
//
// Every font is chosen by family and pixel size, and the program stops if a family is
// missing, so the pictures never depend on the machine's default font.

#include <QColor>
#include <QConicalGradient>
#include <QDir>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// The colours that the program's own gradients start from.
const QColor Blue(0x2f, 0x5b, 0xf0);
const QColor Magenta(0xd8, 0x2c, 0x9a);
const QColor Yellow(0xff, 0xc8, 0x1e);

void setBrandStops(QGradient &g)
{
    g.setColorAt(0.0, Blue);
    g.setColorAt(0.5, Magenta);
    g.setColorAt(1.0, Yellow);
}

QFont font(const QString &family, int pixelSize, bool bold = false, bool italic = false)
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setItalic(italic);
    f.setStyleStrategy(QFont::PreferAntialias);
    const QFontInfo info(f);
    if (info.family() != family)
        throw std::runtime_error(QStringLiteral("font family \"%1\" is not installed (got \"%2\")")
                                     .arg(family, info.family())
                                     .toStdString());
    return f;
}

// --- Palette reduction -------------------------------------------------------------------

struct ColourCount {
    QRgb rgb;
    int count;
};

int channel(QRgb c, int which)
{
    return which == 0 ? qRed(c) : which == 1 ? qGreen(c) : qBlue(c);
}

// Median cut over the opaque pixels' colours, weighted by how often each occurs.
QList<QRgb> medianCut(const QImage &image, int colours)
{
    QHash<QRgb, int> histogram;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 0)
                ++histogram[line[x] | 0xff000000u];
    }
    std::vector<ColourCount> entries;
    entries.reserve(histogram.size());
    for (auto it = histogram.cbegin(); it != histogram.cend(); ++it)
        entries.push_back({it.key(), it.value()});
    // A stable order keeps the output the same from run to run.
    std::sort(entries.begin(), entries.end(),
              [](const ColourCount &a, const ColourCount &b) { return a.rgb < b.rgb; });

    struct Box {
        std::size_t begin, end;
    };
    std::vector<Box> boxes{{0, entries.size()}};
    auto widest = [&](const Box &box, int &range) {
        int best = 0;
        range = -1;
        for (int c = 0; c < 3; ++c) {
            int lo = 255, hi = 0;
            for (std::size_t i = box.begin; i < box.end; ++i) {
                lo = std::min(lo, channel(entries[i].rgb, c));
                hi = std::max(hi, channel(entries[i].rgb, c));
            }
            if (hi - lo > range) {
                range = hi - lo;
                best = c;
            }
        }
        return best;
    };

    while (boxes.size() < std::size_t(colours)) {
        // Split the box whose spread, weighted by its share of the picture, is largest.
        double bestScore = 0;
        std::size_t bestBox = boxes.size();
        for (std::size_t b = 0; b < boxes.size(); ++b) {
            if (boxes[b].end - boxes[b].begin < 2)
                continue;
            int range = 0;
            widest(boxes[b], range);
            long pixels = 0;
            for (std::size_t i = boxes[b].begin; i < boxes[b].end; ++i)
                pixels += entries[i].count;
            const double score = range * std::sqrt(double(pixels));
            if (score > bestScore) {
                bestScore = score;
                bestBox = b;
            }
        }
        if (bestBox == boxes.size())
            break;
        const Box box = boxes[bestBox];
        int range = 0;
        const int c = widest(box, range);
        std::stable_sort(entries.begin() + long(box.begin), entries.begin() + long(box.end),
                         [c](const ColourCount &a, const ColourCount &b) {
                             return channel(a.rgb, c) < channel(b.rgb, c);
                         });
        long total = 0;
        for (std::size_t i = box.begin; i < box.end; ++i)
            total += entries[i].count;
        long seen = 0;
        std::size_t middle = box.begin + 1;
        for (std::size_t i = box.begin; i < box.end - 1; ++i) {
            seen += entries[i].count;
            middle = i + 1;
            if (2 * seen >= total)
                break;
        }
        boxes[bestBox] = {box.begin, middle};
        boxes.push_back({middle, box.end});
    }

    QList<QRgb> palette;
    for (const Box &box : boxes) {
        double r = 0, g = 0, b = 0, n = 0;
        for (std::size_t i = box.begin; i < box.end; ++i) {
            r += qRed(entries[i].rgb) * double(entries[i].count);
            g += qGreen(entries[i].rgb) * double(entries[i].count);
            b += qBlue(entries[i].rgb) * double(entries[i].count);
            n += entries[i].count;
        }
        if (n > 0)
            palette.append(
                qRgb(int(std::lround(r / n)), int(std::lround(g / n)), int(std::lround(b / n))));
    }
    return palette;
}

// Reduces a picture to an indexed one with exactly tableSize colour-table entries. Pixels
// that are less than half covered become fully transparent (the first entry, only if the
// picture has any); the rest become opaque and take the nearest colour of a median cut.
QImage toIndexed(const QImage &source, int tableSize)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    bool transparent = false;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) < 128) {
                line[x] = 0;
                transparent = true;
            } else {
                line[x] |= 0xff000000u;
            }
        }
    }

    QList<QRgb> table;
    if (transparent)
        table.append(qRgba(0, 0, 0, 0));
    const int first = int(table.size());
    table.append(medianCut(image, tableSize - first));
    const int used = int(table.size());
    while (table.size() < tableSize)
        table.append(qRgb(0, 0, 0));

    QImage indexed(image.size(), QImage::Format_Indexed8);
    indexed.setColorTable(table);
    // The row padding is written to the file as it stands; clear it so that every run gives
    // the same bytes.
    std::memset(indexed.bits(), 0, std::size_t(indexed.sizeInBytes()));
    QHash<QRgb, uchar> nearest;
    for (int y = 0; y < image.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        uchar *out = indexed.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = in[x];
            if (qAlpha(p) == 0) {
                out[x] = 0;
                continue;
            }
            auto found = nearest.constFind(p);
            if (found == nearest.constEnd()) {
                int best = first;
                long bestDistance = -1;
                for (int i = first; i < used; ++i) {
                    const long dr = qRed(p) - qRed(table[i]);
                    const long dg = qGreen(p) - qGreen(table[i]);
                    const long db = qBlue(p) - qBlue(table[i]);
                    // Weighted the way the eye weighs the channels.
                    const long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
                    if (bestDistance < 0 || d < bestDistance) {
                        bestDistance = d;
                        best = i;
                    }
                }
                found = nearest.insert(p, uchar(best));
            }
            out[x] = *found;
        }
    }
    return indexed;
}

// --- The pictures ------------------------------------------------------------------------

// The text's outline, scaled to fit the box and centred in it.
QPainterPath fittedText(const QString &text, const QFont &f, const QRectF &box)
{
    QPainterPath path;
    path.addText(0, 0, f, text);
    const QRectF bounds = path.boundingRect();
    const double scale = std::min(box.width() / bounds.width(), box.height() / bounds.height());
    QTransform t;
    t.translate(box.center().x(), box.center().y());
    t.scale(scale, scale);
    t.translate(-bounds.center().x(), -bounds.center().y());
    return t.map(path);
}

// A bold "Q" running through the program's gradient, on a light rounded tile.
QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size / 32.0;

    const double border = std::max(1.0, 1.25 * s);
    const QRectF tile(border / 2, border / 2, size - border, size - border);
    p.setPen(QPen(QColor(0x5a, 0x3c, 0x8c), border));
    p.setBrush(QColor(0xff, 0xfb, 0xe6));
    p.drawRoundedRect(tile, 6 * s, 6 * s);

    QLinearGradient ink(QPointF(7 * s, 6 * s), QPointF(25 * s, 27 * s));
    setBrandStops(ink);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(fittedText(QStringLiteral("Q"),
                          font(QStringLiteral("DejaVu Sans"), int(std::lround(24 * s)), true),
                          QRectF(5 * s, 4 * s, 22 * s, 24.5 * s)));
    p.end();
    return image;
}

// A picture of width x height pixels drawn for a screen of scale device pixels to the pixel, and
// a painter that draws on it in those pixels.
QImage scaledImage(int width, int height, double scale)
{
    QImage image(int(std::lround(width * scale)), int(std::lround(height * scale)),
                 QImage::Format_RGB32);
    return image;
}

void startPainting(QPainter &p, double scale)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (scale != 1)
        p.scale(scale, scale);
}

// The About box's title picture. The box draws its version label "2.05" over it at left 133,
// top 35 (36 x 15 pixels) in light italic lettering, just right of the "Version" caption, so
// that area stays plain gradient.
QImage drawAbout(double scale)
{
    QImage image = scaledImage(257, 148, scale);
    QPainter p(&image);
    startPainting(p, scale);

    QLinearGradient sky(0, 0, 257, 148);
    sky.setColorAt(0.0, QColor(0x16, 0x26, 0x8c));
    sky.setColorAt(0.55, QColor(0x6c, 0x2a, 0xa6));
    sky.setColorAt(1.0, QColor(0xc8, 0x2c, 0x8e));
    p.fillRect(QRect(0, 0, 257, 148), sky);

    // A soft glow behind the emblem.
    QRadialGradient glow(QPointF(44, 60), 60);
    glow.setColorAt(0, QColor(255, 255, 255, 60));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRect(0, 0, 257, 148), glow);

    // The emblem: a ring running through the program's gradient around a light disc
    // carrying the icon's "Q".
    const QPointF centre(44, 60);
    QConicalGradient ring(centre, 90);
    ring.setColorAt(0.0, Yellow);
    ring.setColorAt(0.33, Magenta);
    ring.setColorAt(0.66, Blue);
    ring.setColorAt(1.0, Yellow);
    p.setPen(QPen(QColor(0x10, 0x14, 0x50, 140), 1.5));
    p.setBrush(ring);
    p.drawEllipse(centre, 28, 28);
    QRadialGradient disc(centre - QPointF(6, 6), 30);
    disc.setColorAt(0, QColor(0xff, 0xff, 0xf8));
    disc.setColorAt(1, QColor(0xf4, 0xea, 0xc4));
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(centre, 21, 21);
    QLinearGradient ink(centre - QPointF(16, 16), centre + QPointF(16, 16));
    setBrandStops(ink);
    p.setBrush(ink);
    p.drawPath(fittedText(QStringLiteral("Q"), font(QStringLiteral("DejaVu Sans"), 32, true),
                          QRectF(centre - QPointF(13, 14), QSizeF(26, 29))));

    // The title, with a faint shadow so it stands off the gradient.
    const QFont titleFont = font(QStringLiteral("DejaVu Sans"), 27, true);
    const QRectF titleBox(88, 7, 148, 25);
    const QPainterPath title = fittedText(QStringLiteral("Quorvane"), titleFont, titleBox);
    p.setBrush(QColor(0x0a, 0x0a, 0x3a, 110));
    p.drawPath(title.translated(1.2, 1.4));
    p.setBrush(QColor(0xff, 0xfc, 0xf0));
    p.drawPath(title);

    // The version caption ends a few pixels short of the version label's left edge.
    const QFont captionFont = font(QStringLiteral("DejaVu Serif"), 11, false, true);
    p.setFont(captionFont);
    p.setPen(QColor(0xff, 0xff, 0xc0));
    p.drawText(QRectF(60, 35, 70, 15), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Version"));

    // A thin rule between the title lines and the credit.
    QLinearGradient rule(84, 0, 244, 0);
    rule.setColorAt(0, QColor(255, 255, 240, 0));
    rule.setColorAt(0.2, QColor(255, 255, 240, 150));
    rule.setColorAt(0.8, QColor(255, 255, 240, 150));
    rule.setColorAt(1, QColor(255, 255, 240, 0));
    p.fillRect(QRectF(84, 58, 160, 1), rule);

    const QFont creditFont = font(QStringLiteral("DejaVu Sans"), 10);
    p.setFont(creditFont);
    p.setPen(QColor(0xf2, 0xea, 0xff));
    p.drawText(QRectF(80, 64, 168, 14), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("Gradient text for home pages"));
    p.drawText(QRectF(80, 79, 168, 14), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("(c) Quorvane developers"));
    p.end();
    return image;
}

// The picture that covers the About box at the end of its counter game.
QImage drawTheEnd(double scale)
{
    QImage image = scaledImage(257, 150, scale);
    QPainter p(&image);
    startPainting(p, scale);

    QLinearGradient meadow(0, 0, 257, 150);
    meadow.setColorAt(0.0, QColor(0xff, 0xf3, 0x80));
    meadow.setColorAt(0.5, QColor(0xd4, 0xe8, 0x64));
    meadow.setColorAt(1.0, QColor(0x5c, 0xb8, 0x5a));
    p.fillRect(QRect(0, 0, 257, 150), meadow);

    QRadialGradient light(QPointF(128, 72), 110);
    light.setColorAt(0, QColor(255, 255, 240, 90));
    light.setColorAt(1, QColor(255, 255, 240, 0));
    p.fillRect(QRect(0, 0, 257, 150), light);

    const QFont textFont = font(QStringLiteral("IPAPGothic"), 20);
    const QString text = QStringLiteral("これでおしまいです。");
    const QFontMetricsF metrics(textFont);
    const double width = metrics.horizontalAdvance(text);
    const QPointF origin((257 - width) / 2, (150 + metrics.ascent() - metrics.descent()) / 2);
    p.setFont(textFont);
    p.setPen(QColor(255, 255, 230, 150));
    p.drawText(origin + QPointF(1, 1), text);
    p.setPen(QColor(0x1c, 0x36, 0x1a));
    p.drawText(origin, text);
    p.end();
    return image;
}

const std::pair<double, const char *> HigherScales[] = {{1.5, "@1.5x"}, {2, "@2x"}, {3, "@3x"}};

void save(const QImage &image, const QDir &dir, const QString &name, const char *format)
{
    const QString path = dir.filePath(name);
    if (!image.save(path, format))
        throw std::runtime_error(QStringLiteral("cannot write %1").arg(path).toStdString());
    std::printf("%s\n", qPrintable(QDir::toNativeSeparators(path)));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: makeassets OUTPUT-FOLDER\n");
        return 2;
    }
    QDir dir(args.at(1));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "makeassets: cannot create %s\n", qPrintable(args.at(1)));
        return 1;
    }
    try {
        save(toIndexed(drawIcon(32), 16), dir, QStringLiteral("quorvane.png"), "PNG");
        for (int size : {48, 64, 128, 256})
            save(drawIcon(size), dir, QStringLiteral("quorvane-%1.png").arg(size), "PNG");
        save(toIndexed(drawAbout(1), 256), dir, QStringLiteral("about.bmp"), "BMP");
        save(toIndexed(drawTheEnd(1), 256), dir, QStringLiteral("theend.bmp"), "BMP");
        // For screens of more device pixels to the pixel, as Qt names them: the box draws the
        // one for its screen, or the nearest larger one scaled down.
        for (const auto &[scale, suffix] : HigherScales) {
            save(toIndexed(drawAbout(scale), 256), dir, QStringLiteral("about%1.png").arg(suffix),
                 "PNG");
            save(toIndexed(drawTheEnd(scale), 256), dir,
                 QStringLiteral("theend%1.png").arg(suffix), "PNG");
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "makeassets: %s\n", e.what());
        return 1;
    }
    return 0;
}
