#include "radar/CameraPicture.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QRegion>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool sameView(const ScopeCamera &a, const ScopeCamera &b)
{
    return a.center == b.center && a.scale == b.scale;
}

// The image the painter's pixels land in, when a view of `view` device pixels may be written
// straight into it at `origin`: the raster engine painting a 32-bit image (an opaque pixel reads
// the same in each), the view lying whole on it a whole number of pixels in, at full opacity
// and without a clip of the painter's own.
QImage *writableDevice(QPainter &painter, QSize view, QPoint &origin)
{
    QPaintEngine *engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || painter.hasClipping() || painter.opacity() != 1)
        return nullptr;
    QPaintDevice *device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto *image = static_cast<QImage *>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32
        && format != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::round(t.dx()) || t.dy() != std::round(t.dy()))
        return nullptr;
    origin = QPoint(int(t.dx()), int(t.dy()));
    if (!image->rect().contains(QRect(origin, view)))
        return nullptr;
    return image;
}

} // namespace

void CameraPicture::setFill(std::optional<QColor> fill)
{
    if (fill != m_fill)
        m_rest = {};
    m_fill = fill;
}

void CameraPicture::draw(QPainter &painter, QSizeF size, const ScopeCamera &camera,
                         const std::optional<ScopeCamera> &glideTo, bool current, const Paint &paint)
{
    const QPaintDevice *device = painter.device();
    const double ratio = device ? device->devicePixelRatioF() : 1;
    const QPoint dpi = device ? QPoint(device->logicalDpiX(), device->logicalDpiY()) : QPoint(96, 96);
    if (!current) // both pictures show what the map was
        m_valid = m_rest.valid = false;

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
        else if (moving
                 && (!m_exact || (camera.scale > m_camera.scale && camera.scale <= m_camera.scale * kSharpStretch)
                     || (gliding && camera.scale > m_camera.scale && camera.scale <= m_camera.scale * kGlideStretch)))
            // A picture at rest holds the views zoomed in a little from it, and those of a glide
            // in up to a zoom step: a glide lasts a fifth of a second and its last frame is
            // painted exactly.
            place = placement(camera, size);
    }
    if (!place && moving && !gliding && current && m_valid && !m_exact && !m_forGlideEnd && m_size == size
        && m_ratio == ratio && m_dpi == dpi && m_camera.scale == camera.scale && scroll(camera, size, paint))
        place = placement(camera, size);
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
    const auto copy = [&painter](QPointF at, const QImage &image) {
        // Through a clip of many rectangles (the view less the panels over it) the raster engine
        // copies a picture span by span and hands the spans to its worker threads; clipped to
        // one rectangle at a time it copies whole rows.
        const QRegion clip = painter.paintEngine() ? painter.paintEngine()->systemClip() : QRegion();
        if (clip.rectCount() > 1 && !painter.hasClipping() && painter.deviceTransform().isInvertible()) {
            const QTransform toLogical = painter.deviceTransform().inverted();
            const QRectF covers = painter.deviceTransform().mapRect(
                QRectF(at, QSizeF(image.size()) / image.devicePixelRatio()));
            for (const QRect &r : clip) {
                if (!covers.intersects(QRectF(r))) // a band of a scaled picture meets only some
                    continue;
                painter.setClipRect(toLogical.mapRect(QRectF(r)));
                painter.drawImage(at, image);
            }
            painter.setClipping(false);
        } else {
            painter.drawImage(at, image);
        }
    };
    // Shrunk or magnified a little, the picture is scaled pixel for pixel, not blended: the
    // frame the move settles on is painted exactly. Magnified further, its pixels would show as
    // blocks, so they are blended.
    const bool filtered = place->m11() > kSharpStretch;
    if (place->type() <= QTransform::TxTranslate) {
        copy(QPointF(place->dx(), place->dy()), m_image);
    } else if (place->type() == QTransform::TxScale && place->m11() == place->m22()
               && painter.worldTransform().type() <= QTransform::TxTranslate) {
        // Scaled into the view's own pixels a band of rows at a time, each band copied like a
        // picture at rest while it is still in the cache: the raster engine's scaled copy takes
        // several times as long (its filtered one, spread over threads, costs the frame more
        // than everything else it draws), and a whole scaled view would be written out and
        // read back.
        const QSize view = (size * ratio).toSize();
        if (m_blankStale) {
            m_scale.markBlank(m_image, m_blank);
            m_blankStale = false;
        }
        m_scale.plan(m_image.width(), view.width(), place->m11(), place->dx() * ratio,
                     filtered ? PictureScale::Filter::Linear : PictureScale::Filter::Nearest);
        QPoint origin;
        if (QImage *device = m_image.format() == QImage::Format_RGB32 ? writableDevice(painter, view, origin) : nullptr) {
            // Scaled straight into the pixels the painter paints, through the part of the view
            // being painted: no band written out and copied again.
            QRegion clip = painter.paintEngine()->systemClip();
            if (clip.isEmpty())
                clip = device->rect();
            clip &= QRect(origin, view);
            uchar *bits = const_cast<uchar *>(device->constBits()); // the very buffer the engine paints
            for (const QRect &r : clip) {
                for (int top = r.top(); top <= r.bottom(); top += kBandRows) {
                    const int rows = std::min(kBandRows, r.bottom() + 1 - top);
                    QImage band(bits + qsizetype(top) * device->bytesPerLine() + qsizetype(origin.x()) * 4, view.width(),
                                rows, device->bytesPerLine(), device->format());
                    m_scale.resample(m_image, band, top - origin.y(), place->dy(), r.left() - origin.x(),
                                     r.right() + 1 - origin.x());
                }
            }
            painter.restore();
            return;
        }
        if (m_band.width() != view.width() || m_band.format() != m_image.format())
            m_band = QImage(view.width(), kBandRows, m_image.format());
        for (int top = 0; top < view.height(); top += kBandRows) {
            const int rows = std::min(kBandRows, view.height() - top);
            QImage band(m_band.bits(), m_band.width(), rows, m_band.bytesPerLine(), m_band.format());
            band.setDevicePixelRatio(ratio);
            m_scale.resample(m_image, band, top, place->dy() * ratio);
            copy(QPointF(0, top / ratio), band);
        }
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, filtered);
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

bool CameraPicture::scroll(const ScopeCamera &camera, QSizeF size, const Paint &paint)
{
    const QMargins margin = motionMargin(camera, std::nullopt, false, size, m_ratio);
    if (margin != m_margin)
        return false;
    // How far the plane moved on the view, to the whole device pixel: the new picture is the
    // old one's camera moved by exactly that, so what both show lines up pixel for pixel.
    const QPointF moved = (camera.transform(size).map(QPointF(0, 0)) - m_camera.transform(size).map(QPointF(0, 0)))
                          * m_ratio;
    const QPoint shift(qRound(moved.x()), qRound(moved.y()));
    const QRect frame(QPoint(0, 0), m_image.size());
    const QRect kept = frame.translated(shift) & frame; // in the new picture's pixels
    if (kept.isEmpty())
        return false;
    ScopeCamera at = m_camera;
    at.center += QPointF(-shift.x() / (m_ratio * at.scale), shift.y() / (m_ratio * at.scale));

    if (m_spare.size() != m_image.size() || m_spare.format() != m_image.format())
        m_spare = QImage(m_image.size(), m_image.format());
    m_spare.setDevicePixelRatio(m_ratio);
    m_spare.setDotsPerMeterX(m_image.dotsPerMeterX());
    m_spare.setDotsPerMeterY(m_image.dotsPerMeterY());
    const int bytes = m_image.depth() / 8;
    for (int y = kept.top(); y <= kept.bottom(); ++y)
        std::memcpy(m_spare.scanLine(y) + kept.left() * bytes, m_image.constScanLine(y - shift.y()) + (kept.left() - shift.x()) * bytes,
                    size_t(kept.width()) * bytes);

    // What came into the picture, and the kept part beside it that labels from there reach into.
    const int overlap = int(std::ceil(kScrollOverlap * m_ratio));
    const QRegion fresh = QRegion(frame) - QRegion(kept.adjusted(shift.x() > 0 ? overlap : 0, shift.y() > 0 ? overlap : 0,
                                                                  shift.x() < 0 ? -overlap : 0, shift.y() < 0 ? -overlap : 0));
    const bool opaque = m_fill && m_fill->alpha() == 255;
    {
        QPainter picture(&m_spare);
        picture.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &r : fresh)
            picture.fillRect(QRectF(QPointF(r.topLeft()) / m_ratio, QSizeF(r.size()) / m_ratio),
                             opaque ? *m_fill : QColor(Qt::transparent));
        picture.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // Clipped to whole points around the fresh pixels: painting a kept pixel again gives it
        // the same value.
        QRegion clip;
        for (const QRect &r : fresh)
            clip += QRectF(QPointF(r.topLeft()) / m_ratio, QSizeF(r.size()) / m_ratio).toAlignedRect();
        picture.setClipRegion(clip);
        picture.setRenderHint(QPainter::Antialiasing);
        picture.setRenderHint(QPainter::TextAntialiasing);
        const QTransform inset = QTransform::fromTranslate(m_margin.left() / m_ratio, m_margin.top() / m_ratio);
        paint(picture, at, at.transform(size) * inset, QSizeF(m_spare.size()) / m_ratio);
    }
    std::swap(m_image, m_spare);
    m_blankStale = true;
    m_camera = at;
    ++m_scrolls;
    return true;
}

void CameraPicture::repaint(const ScopeCamera &camera, QSizeF size, double ratio, QPoint dpi, QMargins margin,
                            const Paint &paint)
{
    const QSize pixels = (size * ratio).toSize().grownBy(margin);
    // An opaque picture is kept without alpha: window backing stores are RGB32, and copying a
    // premultiplied picture onto one converts every pixel on every frame.
    const bool opaque = m_fill && m_fill->alpha() == 255;
    const QImage::Format format = opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    // A view without margin is the same picture whatever asked for it: the one painted last is
    // kept aside, and taken back when the camera returns to its view (a zoom in and out again).
    const bool whole = margin.isNull();
    const bool restFits = m_rest.valid && m_rest.size == size && m_rest.ratio == ratio && m_rest.dpi == dpi
                          && m_rest.image.format() == format;
    // Only a view the camera rested on (or a glide's end) is worth keeping, not one on its way.
    const bool keep = m_valid && m_margin.isNull() && (m_exact || m_forGlideEnd);
    if (whole && restFits && sameView(m_rest.camera, camera)) {
        std::swap(m_image, m_rest.image);
        std::swap(m_scale, m_rest.scale); // its blank runs go with it
        std::swap(m_blankStale, m_rest.blankStale);
        std::swap(m_blank, m_rest.blank);
        std::swap(m_camera, m_rest.camera);
        std::swap(m_size, m_rest.size);
        std::swap(m_ratio, m_rest.ratio);
        std::swap(m_dpi, m_rest.dpi);
        m_rest.valid = keep;
        m_valid = true;
        m_camera = camera;
        m_margin = margin;
        ++m_reuses;
        return;
    }
    if (keep) { // the buffer set aside before is painted over
        std::swap(m_image, m_rest.image);
        std::swap(m_scale, m_rest.scale);
        m_rest.blankStale = m_blankStale;
        m_rest.blank = m_blank;
        m_rest.camera = m_camera;
        m_rest.size = m_size;
        m_rest.ratio = m_ratio;
        m_rest.dpi = m_dpi;
        m_rest.valid = true;
    }
    if (m_image.size() != pixels || m_image.format() != format)
        m_image = QImage(pixels, format);
    m_image.setDevicePixelRatio(ratio);
    // Texts must come out at the size they are measured for on the real device.
    m_image.setDotsPerMeterX(qRound(dpi.x() / 0.0254));
    m_image.setDotsPerMeterY(qRound(dpi.y() / 0.0254));
    m_image.fill(opaque ? *m_fill : QColor(Qt::transparent));
    m_blank = m_image.isNull() ? 0 : reinterpret_cast<const quint32 *>(m_image.constScanLine(0))[0];
    m_blankStale = true;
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
