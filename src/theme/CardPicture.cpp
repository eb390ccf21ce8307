#include "theme/CardPicture.h"

#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <cmath>

namespace {

struct CardKey
{
    qint64 width, height;   // the rect, in 1/64 points
    qint64 dx, dy;          // where it starts within its first device pixel, in 1/64 pixels
    qint64 radius, penWidth; // in 1/64 points
    QRgb fill, penColor;
    int penStyle, join, cap;
    qint64 ratio;            // in 1/64
    bool operator==(const CardKey &) const = default;
};

size_t qHash(const CardKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.width, k.height, k.dx, k.dy, k.radius, k.penWidth, k.fill, k.penColor, k.penStyle,
                      k.join, k.cap, k.ratio);
}

qint64 sixtyFourths(qreal v)
{
    return qint64(std::llround(v * 64));
}

QHash<CardKey, QImage> &pictures()
{
    static QHash<CardKey, QImage> cache;
    return cache;
}

int g_builds = 0;
// Enough for every card on screen in a few sizes; a resize makes new ones.
constexpr qsizetype kMaxPictures = 48;

void paintDirect(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QPen &pen)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    painter.fillPath(shape, fill);
    if (pen.style() != Qt::NoPen)
        painter.strokePath(shape, pen);
    painter.restore();
}

} // namespace

void CardPicture::draw(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QPen &pen)
{
    const QPaintDevice *device = painter.device();
    const QTransform &world = painter.worldTransform();
    if (!device || world.type() > QTransform::TxTranslate || rect.isEmpty()) {
        paintDirect(painter, rect, radius, fill, pen);
        return;
    }
    const qreal ratio = device->devicePixelRatioF();
    // The outline reaches half the pen beyond the rect, and its antialiased edge a pixel more.
    const qreal reach = (pen.style() == Qt::NoPen ? 0 : pen.widthF() / 2) + 1;
    // The picture starts on a device pixel; the card sits in it exactly as it would on the device.
    const QPointF onDevice = (rect.topLeft() + QPointF(world.dx(), world.dy()) - QPointF(reach, reach)) * ratio;
    const QPointF origin(std::floor(onDevice.x()), std::floor(onDevice.y()));
    const QPointF offset = onDevice - origin; // device pixels, in [0, 1)

    const CardKey key{sixtyFourths(rect.width()), sixtyFourths(rect.height()), sixtyFourths(offset.x()),
                  sixtyFourths(offset.y()), sixtyFourths(radius),
                  pen.style() == Qt::NoPen ? -1 : sixtyFourths(pen.widthF()), fill.rgba(),
                  pen.style() == Qt::NoPen ? 0u : pen.color().rgba(), int(pen.style()), int(pen.joinStyle()),
                  int(pen.capStyle()), sixtyFourths(ratio)};
    QHash<CardKey, QImage> &cache = pictures();
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() >= kMaxPictures)
            cache.clear();
        const QSize pixels(int(std::ceil(offset.x() + (rect.width() + 2 * reach) * ratio)),
                           int(std::ceil(offset.y() + (rect.height() + 2 * reach) * ratio)));
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(ratio);
        {
            QPainter p(&image);
            const QPointF at = offset / ratio + QPointF(reach, reach);
            paintDirect(p, QRectF(at, rect.size()), radius, fill, pen);
        }
        it = cache.insert(key, image);
        ++g_builds;
    }
    const QImage &image = *it;
    const QPointF at = origin / ratio - QPointF(world.dx(), world.dy());

    // Through a clip of many rectangles the raster engine copies a picture span by span (and
    // hands the spans to its worker threads); one rectangle at a time it copies whole rows.
    const QRegion clip = painter.paintEngine() ? painter.paintEngine()->systemClip() : QRegion();
    if (clip.rectCount() > 1 && !painter.hasClipping() && painter.deviceTransform().isInvertible()) {
        // The system clip is in the device's own pixels, where a child widget is offset from the
        // window's corner; the card's picture is compared with it in the painter's points.
        const QTransform toLogical = painter.deviceTransform().inverted();
        const QRectF bounds(at, QSizeF(image.size()) / ratio);
        painter.save();
        for (const QRect &r : clip) {
            const QRectF logical = toLogical.mapRect(QRectF(r));
            if (!logical.intersects(bounds))
                continue;
            painter.setClipRect(logical);
            painter.drawImage(at, image);
        }
        painter.restore();
    } else {
        painter.drawImage(at, image);
    }
}

int CardPicture::builds()
{
    return g_builds;
}
