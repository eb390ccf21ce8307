#include "radar/CameraPicture.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QRegion>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

bool sameView(const ScopeCamera &a, const ScopeCamera &b)
{
    return a.center == b.center && a.scale == b.scale;
}

} // namespace

void CameraPicture::draw(QPainter &painter, QSizeF size, const ScopeCamera &camera,
                         const std::optional<ScopeCamera> &glideTo, bool current, const Paint &paint)
{
    const QPaintDevice *device = painter.device();
    const double ratio = device ? device->devicePixelRatioF() : 1;
    const QPoint dpi = device ? QPoint(device->logicalDpiX(), device->logicalDpiY()) : QPoint(96, 96);

    const bool moved = m_lastCamera && !sameView(*m_lastCamera, camera);
    const bool zoomingOut = moved && camera.scale < m_lastCamera->scale;
    const bool gliding = glideTo && !sameView(*glideTo, camera);
    m_stillFrames = moved ? 0 : std::min(m_stillFrames + 1, kSettleFrames);
    // The frame a glide stops on is at rest, though its camera differs from the last frame's.
    if (m_lastGliding && !gliding)
        m_stillFrames = kSettleFrames;
    const bool moving = gliding || m_stillFrames < kSettleFrames;
    m_lastCamera = camera;
    m_lastGliding = gliding;

    std::optional<QTransform> place;
    if (current && m_valid && m_size == size && m_ratio == ratio && m_dpi == dpi) {
        if ((m_exact || m_forGlideEnd) && sameView(m_camera, camera))
            place = QTransform();
        else if (moving && !m_exact)
            place = placement(camera, size);
    }
    if (!place && gliding && current && glideEndCovers(camera, *glideTo, size)) {
        // A glide out is painted once, exactly, for the view it ends on, which holds every view
        // on its way: its frames scale that picture and the frame it settles on shows it as is.
        repaint(*glideTo, size, ratio, dpi, QMargins(), paint);
        m_exact = false;
        m_forGlideEnd = true;
        place = placement(camera, size);
    }
    if (!place) {
        const QMargins margin = moving ? motionMargin(camera, glideTo, zoomingOut, size, ratio) : QMargins();
        repaint(camera, size, ratio, dpi, margin, paint);
        m_exact = !moving;
        m_forGlideEnd = false;
        place = QTransform::fromTranslate(-margin.left() / ratio, -margin.top() / ratio);
    }

    painter.save();
    if (m_fill && m_fill->alpha() == 255)
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (place->type() <= QTransform::TxTranslate) {
        // Through a clip of many rectangles (the view less the panels over it) the raster engine
        // copies a picture span by span and hands the spans to its worker threads; clipped to
        // one rectangle at a time it copies whole rows.
        const QRegion clip = painter.paintEngine() ? painter.paintEngine()->systemClip() : QRegion();
        if (clip.rectCount() > 1 && !painter.hasClipping() && painter.deviceTransform().isInvertible()) {
            const QTransform toLogical = painter.deviceTransform().inverted();
            for (const QRect &r : clip) {
                painter.setClipRect(toLogical.mapRect(QRectF(r)));
                painter.drawImage(QPointF(place->dx(), place->dy()), m_image);
            }
            painter.setClipping(false);
        } else {
            painter.drawImage(QPointF(place->dx(), place->dy()), m_image);
        }
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // A glide's end picture has no margin: its edge is drawn whole, never blended, so it
        // covers the view up to its very edge.
        if (m_forGlideEnd)
            painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setTransform(*place, true);
        painter.drawImage(QPointF(0, 0), m_image);
    }
    painter.restore();
}

std::optional<QTransform> CameraPicture::placement(const ScopeCamera &camera, QSizeF size) const
{
    const double stretch = camera.scale / m_camera.scale;
    if (stretch > kMaxStretch || stretch < 1 / kMaxStretch)
        return std::nullopt;
    const QSize view = (size * m_ratio).toSize();
    if (camera.scale == m_camera.scale) {
        // A translation: kept to whole device pixels, so the picture stays as sharp as painted.
        const QPointF shift = (camera.transform(size).map(QPointF(0, 0)) - m_camera.transform(size).map(QPointF(0, 0)))
                              * m_ratio;
        const int x = qRound(shift.x()) - m_margin.left();
        const int y = qRound(shift.y()) - m_margin.top();
        if (x > 0 || y > 0 || x + m_image.width() < view.width() || y + m_image.height() < view.height())
            return std::nullopt;
        return QTransform::fromTranslate(x / m_ratio, y / m_ratio);
    }
    const QTransform t = QTransform::fromTranslate(-m_margin.left() / m_ratio, -m_margin.top() / m_ratio)
                         * m_camera.transform(size).inverted() * camera.transform(size);
    const QRectF covered = t.mapRect(QRectF(QPointF(0, 0), QSizeF(m_image.size()) / m_ratio));
    // A pixel to spare where the scaled picture's own edge is blended.
    const double px = m_forGlideEnd ? 0 : 1 / m_ratio;
    if (!covered.contains(QRectF(QPointF(-px, -px), size + QSizeF(2 * px, 2 * px))))
        return std::nullopt;
    return t;
}

bool CameraPicture::glideEndCovers(const ScopeCamera &camera, const ScopeCamera &end, QSizeF size) const
{
    const double stretch = camera.scale / end.scale;
    if (stretch > kMaxStretch || stretch < 1)
        return false;
    // Every view of a glide lies within the box of its first and last views: when the first lies
    // within the last, the last view's own picture covers them all.
    const QRectF view(QPointF(0, 0), size);
    const QRectF start = end.transform(size).mapRect(camera.transform(size).inverted().mapRect(view));
    return view.contains(start);
}

QMargins CameraPicture::motionMargin(const ScopeCamera &camera, const std::optional<ScopeCamera> &glideTo,
                                     bool zoomingOut, QSizeF size, double ratio) const
{
    const double w = size.width(), h = size.height();
    double left, top, right, bottom;
    if (glideTo) {
        // Every view of a glide lies within the box of its first and last views.
        const QRectF end = camera.transform(size).mapRect(
            glideTo->transform(size).inverted().mapRect(QRectF(QPointF(0, 0), size)));
        left = -end.left();
        top = -end.top();
        right = end.right() - w;
        bottom = end.bottom() - h;
    } else {
        const double reach = zoomingOut ? (1 / kZoomOutReach - 1) / 2 : 0;
        left = right = std::max(kPanMargin, w * reach);
        top = bottom = std::max(kPanMargin, h * reach);
    }
    // Beyond what the largest shrink can show the picture would only cost.
    const double maxX = w * (kMaxStretch - 1) / 2, maxY = h * (kMaxStretch - 1) / 2;
    const auto pixels = [ratio](double points, double most) {
        return int(std::ceil(std::clamp(points + 2, 0.0, most) * ratio));
    };
    return QMargins(pixels(left, maxX), pixels(top, maxY), pixels(right, maxX), pixels(bottom, maxY));
}

void CameraPicture::repaint(const ScopeCamera &camera, QSizeF size, double ratio, QPoint dpi, QMargins margin,
                            const Paint &paint)
{
    const QSize pixels = (size * ratio).toSize().grownBy(margin);
    // An opaque picture is kept without alpha: window backing stores are RGB32, and copying a
    // premultiplied picture onto one converts every pixel on every frame.
    const bool opaque = m_fill && m_fill->alpha() == 255;
    const QImage::Format format = opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    if (m_image.size() != pixels || m_image.format() != format)
        m_image = QImage(pixels, format);
    m_image.setDevicePixelRatio(ratio);
    // Texts must come out at the size they are measured for on the real device.
    m_image.setDotsPerMeterX(qRound(dpi.x() / 0.0254));
    m_image.setDotsPerMeterY(qRound(dpi.y() / 0.0254));
    m_image.fill(opaque ? *m_fill : QColor(Qt::transparent));
    {
        QPainter picture(&m_image);
        picture.setRenderHint(QPainter::Antialiasing);
        picture.setRenderHint(QPainter::TextAntialiasing);
        const QTransform inset = QTransform::fromTranslate(margin.left() / ratio, margin.top() / ratio);
        paint(picture, camera, camera.transform(size) * inset, QSizeF(pixels) / ratio);
    }
    m_valid = true;
    m_camera = camera;
    m_size = size;
    m_ratio = ratio;
    m_dpi = dpi;
    m_margin = margin;
    ++m_builds;
}
