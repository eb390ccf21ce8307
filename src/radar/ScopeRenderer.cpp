#include "radar/ScopeRenderer.h"

#include "theme/ScopeTheme.h"
#include "radar/QuarterPixel.h"
#include "radar/ScopeMarks.h"
#include "radar/ScopePen.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

using ScopePen::stroke;
using ScopePen::withOpacity;

namespace {

ScopeText::Face faceOf(const ScopeFrame::TextRun &run)
{
    return run.medium ? ScopeText::Face::MonoMedium : ScopeText::Face::MonoRegular;
}

constexpr double kTargetSquare = 14;

// Device pixels along a line's long axis drawn in one call: an antialiased line gives the
// raster engine a span or two per pixel, and a call of more than about a hundred spans is handed
// to its worker threads, waking them for every target's line.
constexpr int kLineBand = 32;

// Draws the line a band of device columns (or rows, for a steep line) at a time, each band
// clipped to its own: every pixel is drawn in one band, as the whole line would draw it.
void drawLineInBands(QPainter &painter, QPointF a, QPointF b)
{
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QTransform &world = painter.worldTransform();
    const QPointF da = (world.map(a)) * ratio, db = (world.map(b)) * ratio;
    const bool steep = std::abs(db.y() - da.y()) > std::abs(db.x() - da.x());
    const double from = steep ? std::min(da.y(), db.y()) : std::min(da.x(), db.x());
    const double to = steep ? std::max(da.y(), db.y()) : std::max(da.x(), db.x());
    if (world.type() > QTransform::TxTranslate || to - from <= kLineBand || !std::isfinite(to - from)
        || to - from > 1e5) {
        painter.drawLine(a, b);
        return;
    }
    // Across the line the band reaches past its ends by more than the pen's antialiased edge.
    const QRectF across = QRectF(da, db).normalized().adjusted(-8 * ratio, -8 * ratio, 8 * ratio, 8 * ratio);
    const QTransform toLogical = QTransform::fromScale(1 / ratio, 1 / ratio) * world.inverted();
    for (int band = int(std::floor(from)) - 2; band <= int(std::ceil(to)) + 2; band += kLineBand) {
        const QRectF device = steep ? QRectF(across.left(), band, across.width(), kLineBand)
                                    : QRectF(band, across.top(), kLineBand, across.height());
        painter.save();
        painter.setClipRect(toLogical.mapRect(device), Qt::IntersectClip);
        painter.drawLine(a, b);
        painter.restore();
    }
}

} // namespace

bool ScopeRenderer::StaticKey::operator==(const StaticKey &o) const
{
    return sectors == o.sectors && fixes == o.fixes && sectorCount == o.sectorCount && mapOpacity == o.mapOpacity
           && palette == o.palette && rangeRings == o.rangeRings && focus == o.focus
           && background == o.background && mySectors == o.mySectors
           && ring.has_value() == o.ring.has_value()
           && (!ring || (ring->center == o.ring->center && ring->radius == o.ring->radius))
           && (!focus || focusArea == o.focusArea) && volumes == o.volumes;
}

std::optional<QPointF> ScopeRenderer::ringCentre(const ScopeFrame &frame)
{
    if (frame.focus) {
        if (frame.focus->ring)
            return frame.focus->ring->center;
        return frame.focus->area.boundingRect().center();
    }
    if (const auto bounds = frame.map.sectorBounds(frame.mySectors))
        return bounds->center();
    return std::nullopt;
}

void ScopeRenderer::drawRangeRings(QPainter &painter, const ScopeFrame &frame, const QTransform &transform)
{
    const auto centre = ringCentre(frame);
    if (!centre)
        return;
    // Faint hairlines without smoothing, each ring only where it crosses the picture: smoothed,
    // the rings cost a fresh map picture as much as all its lines, and this faint their steps
    // don't show.
    const QRectF picture = painter.window();
    const QPointF c = transform.map(*centre);
    const double scale = std::hypot(transform.m11(), transform.m12());
    const double nearest = std::hypot(std::max({picture.left() - c.x(), 0.0, c.x() - picture.right()}),
                                      std::max({picture.top() - c.y(), 0.0, c.y() - picture.bottom()}));
    double farthest = 0;
    for (const QPointF corner : {picture.topLeft(), picture.topRight(), picture.bottomLeft(), picture.bottomRight()})
        farthest = std::max(farthest, std::hypot(corner.x() - c.x(), corner.y() - c.y()));
    QPen pen = stroke(withOpacity(Qt::white, 0.035), 1);
    pen.setCosmetic(true);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int r = 10; r <= 120; r += 10) {
        const double radius = r * scale;
        if (radius + 1 >= nearest && radius - 1 <= farthest)
            painter.drawEllipse(c, radius, radius);
    }
    painter.restore();
}

void ScopeRenderer::drawMapLayers(QPainter &painter, const ScopeFrame &frame, const QTransform &transform)
{
    const MapGeometry &map = frame.map;
    const QColor tint = frame.style.tint();
    painter.save();
    for (const MapGeometry::SectorPath &sector : map.sectors) {
        const bool mine = frame.mySectors.contains(sector.id);
        if (!mine && frame.focus)
            continue;
        QPainterPath path = transform.map(sector.path);
        if (mine) {
            path.setFillRule(Qt::WindingFill);
            painter.fillPath(path, withOpacity(tint, 0.06));
            painter.strokePath(path, stroke(withOpacity(tint, 0.38), 1));
        } else {
            painter.strokePath(path, stroke(withOpacity(Qt::white, 0.05), 0.6));
        }
    }
    painter.strokePath(transform.map(map.classB), stroke(withOpacity(ScopeTheme::steel, 0.35), 0.9));
    painter.strokePath(transform.map(map.classCD), stroke(withOpacity(ScopeTheme::steel, 0.18), 0.8, {4, 4}));
    painter.strokePath(transform.map(map.runways), stroke(ScopeTheme::ice, frame.camera.scale > 12 ? 3.0 : 1.6));
    if (frame.focus && frame.focus->ring) {
        QPainterPath ring;
        ring.addEllipse(frame.focus->ring->center, frame.focus->ring->radius, frame.focus->ring->radius);
        painter.strokePath(transform.map(ring), stroke(withOpacity(tint, 0.45), 1, {2, 8}));
    }
    painter.restore();
}

void ScopeRenderer::layoutMapTexts(const ScopeFrame &frame, const QTransform &transform, const QRectF &cull,
                                   QList<MapText> &out)
{
    out.clear();
    const double s = frame.camera.scale;
    if (s < 1.2)
        return;
    // Field codes first, each centred under its field; then fix names, each left out where it
    // would cross a code or a fix name before it; then the fields' names, each beside its code
    // only where the two together cross no fix name: a fix's name serves a controller more
    // than a field's full name beside its code.
    struct Field
    {
        QPointF at;
        const ScopeText::Entry *code;
        const ScopeText::Entry *name;
    };
    QVarLengthArray<Field, 16> fields;
    for (const MapGeometry::Label &label : frame.map.airports) {
        const QPointF p = transform.map(label.at);
        if (!cull.contains(p))
            continue;
        const ScopeText::Entry &code = m_text.get(label.text, ScopeText::Face::MonoMedium, 10);
        const ScopeText::Entry *name = nullptr;
        if (s >= 5 && !label.name.isEmpty())
            name = &m_text.get(u' ' + label.name, ScopeText::Face::MonoRegular, 10);
        fields.append({p, &code, name});
        out.append({&code, QPointF(p.x() - code.width / 2, p.y() + 10), MapText::Kind::Code});
    }
    const qsizetype codes = out.size();
    if (s >= 9) {
        for (const MapGeometry::Label &label : frame.map.fixes) {
            const QPointF p = transform.map(label.at);
            if (!cull.contains(p) || !frame.inFocus(label.at))
                continue;
            const ScopeText::Entry &e = m_text.get(label.text, ScopeText::Face::MonoRegular, 8.5);
            const MapText fix{&e, QPointF(p.x() + 5, p.y() - e.height / 2), MapText::Kind::Fix};
            const QRectF box = fix.box();
            if (std::none_of(out.cbegin(), out.cend(), [&box](const MapText &t) { return t.box().intersects(box); }))
                out.append(fix);
        }
    }
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const Field &f = fields[i];
        if (!f.name)
            continue;
        const double ascent = std::max(f.code->ascent, f.name->ascent);
        const double left = f.at.x() - (f.code->width + f.name->width) / 2, top = f.at.y() + 10;
        const MapText code{f.code, QPointF(left, top + ascent - f.code->ascent), MapText::Kind::Code};
        const MapText name{f.name, QPointF(left + f.code->width, top + ascent - f.name->ascent), MapText::Kind::Name};
        const QRectF both = code.box().united(name.box());
        if (std::any_of(out.cbegin() + codes, out.cend(), [&both](const MapText &t) { return t.box().intersects(both); }))
            continue;
        out[i] = code;
        out.append(name);
    }
}

QList<QRectF> ScopeRenderer::mapLabelBoxes(const ScopeFrame &frame, const QTransform &transform, const QRectF &cull)
{
    QList<MapText> texts;
    layoutMapTexts(frame, transform, cull, texts);
    QList<QRectF> boxes;
    boxes.reserve(texts.size());
    for (const MapText &t : std::as_const(texts))
        boxes.append(t.box());
    return boxes;
}

void ScopeRenderer::drawMapLabels(QPainter &painter, const ScopeFrame &frame, const QTransform &transform,
                                  const QRectF &cull)
{
    const double s = frame.camera.scale;
    if (s < 1.2)
        return;
    painter.save();
    if (s >= 5) {
        const QPen triangle = stroke(ScopeTheme::haze, 0.8);
        painter.setPen(triangle);
        painter.setBrush(Qt::NoBrush);
        for (const MapGeometry::Label &label : frame.map.fixes) {
            const QPointF p = transform.map(label.at);
            if (!cull.contains(p) || !frame.inFocus(label.at))
                continue;
            const QPointF corners[3] = {{p.x(), p.y() - 3}, {p.x() + 2.6, p.y() + 2}, {p.x() - 2.6, p.y() + 2}};
            painter.drawPolygon(corners, 3);
        }
    }
    const QColor code = withOpacity(ScopeTheme::textDim, 0.85);
    const QColor name = withOpacity(ScopeTheme::textDim, 0.7);
    layoutMapTexts(frame, transform, cull, m_mapTexts);
    for (const MapText &t : std::as_const(m_mapTexts)) {
        painter.setPen(t.kind == MapText::Kind::Code ? code : t.kind == MapText::Kind::Name ? name : ScopeTheme::haze);
        m_text.draw(painter, t.at, *t.entry);
    }
    painter.restore();
}

void ScopeRenderer::drawFocusDim(QPainter &painter, const ScopeFrame &frame, const QTransform &transform, QSizeF size)
{
    if (!frame.focus)
        return;
    // The cut-outs may only clear this layer, never what lies under it: paint it apart, only
    // as far as the painter's clip reaches, a rectangle of it at a time (a picture scrolled
    // on a slant paints two strips, whose bounding box is the whole view).
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QRect whole(QPoint(0, 0), (size * ratio).toSize());
    const auto onDevice = [ratio](const QRectF &r) {
        return QRectF(r.topLeft() * ratio, r.size() * ratio).toAlignedRect();
    };
    if (!painter.hasClipping()) {
        drawFocusDimIn(painter, frame, transform, size, whole);
        return;
    }
    const QRegion clip = painter.clipRegion();
    // A clip of many rectangles (a clip path) is painted through its bounding box.
    if (clip.rectCount() > 4) {
        drawFocusDimIn(painter, frame, transform, size, whole & onDevice(clip.boundingRect()));
        return;
    }
    for (const QRect &r : clip)
        drawFocusDimIn(painter, frame, transform, size, whole & onDevice(r));
}

void ScopeRenderer::drawFocusDimIn(QPainter &painter, const ScopeFrame &frame, const QTransform &transform, QSizeF size,
                                   QRect area)
{
    if (area.isEmpty())
        return;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    // The layer is painted in the top left corner of one kept buffer, grown as needed: strips of
    // changing sizes allocate nothing, and a whole picture after them no new pages.
    if (m_dim.width() < area.width() || m_dim.height() < area.height())
        m_dim = QImage(m_dim.size().expandedTo(area.size()), QImage::Format_ARGB32_Premultiplied);
    QImage dim(m_dim.bits(), area.width(), area.height(), m_dim.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
    dim.setDevicePixelRatio(ratio);
    dim.fill(Qt::transparent);
    const QPointF at = QPointF(area.topLeft()) / ratio;
    {
        QPainter layer(&dim);
        layer.translate(-at);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.fillRect(QRectF(QPointF(0, 0), size), withOpacity(QColor(3, 6, 10), 0.72));
        layer.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        if (frame.focus->ring) {
            const double r = frame.focus->ring->radius + 10;
            QPainterPath clip;
            clip.addEllipse(frame.focus->ring->center, r, r);
            layer.setClipPath(transform.map(clip));
        }
        QPainterPath area = transform.map(frame.focus->area);
        area.setFillRule(Qt::WindingFill);
        QPainterPath margin = transform.map(frame.focus->margin);
        margin.setFillRule(Qt::WindingFill);
        layer.fillPath(area, Qt::black);
        layer.fillPath(margin, Qt::black);
    }
    painter.drawImage(at, dim);
}

void ScopeRenderer::paintStatic(QPainter &painter, const ScopeFrame &frame, const QTransform &transform, QSizeF size)
{
    if (m_background && m_background->alpha() != 255) // an opaque one is the picture's fill
        painter.fillRect(QRectF(QPointF(0, 0), size), *m_background);
    painter.setOpacity(frame.style.map);
    if (frame.rangeRings)
        drawRangeRings(painter, frame, transform);
    drawMapLayers(painter, frame, transform);
    drawMapLabels(painter, frame, transform, ScopeFrame::cullRect(size));
    painter.setOpacity(1);
    drawFocusDim(painter, frame, transform, size);
    // Dashed and long: stroked once per picture, not per frame.
    painter.setOpacity(frame.style.map);
    ScopeMarks::drawSeatOutlines(painter, frame, transform);
    painter.setOpacity(1);
}

void ScopeRenderer::measure(const ScopeFrame &frame, const ScopeFrame::Target &t, Measured &m)
{
    frame.tagLines(t, m.lines);
    m.badges = frame.badges(t);
    m.color = frame.targetColor(t);
    m.lineWidth.clear();
    m.lineHeight.clear();
    m.lineAscent.clear();
    m.runs.clear();
    m.badgeTexts.clear();
    m.badgeWidth = 0;
    for (const ScopeFrame::Badge &b : m.badges) {
        const ScopeText::Entry &e = m_text.get(b.text, ScopeText::Face::MonoMedium, 9.5, {200, 20});
        m.badgeTexts.append(&e);
        m.badgeWidth += e.width + 8 + 4;
    }
    for (const ScopeFrame::TagLine &line : m.lines) {
        double w = 0, h = 0, a = 0;
        for (const ScopeFrame::TextRun &run : line.runs) {
            const ScopeText::Entry &e = m_text.get(run.text, faceOf(run), run.size);
            m.runs.append(&e);
            w += e.width;
            h = std::max(h, e.height);
            a = std::max(a, e.ascent);
        }
        m.lineWidth.append(w);
        m.lineHeight.append(h);
        m.lineAscent.append(a);
    }
}

void ScopeRenderer::drawTarget(QPainter &painter, const ScopeFrame &frame, const ScopeFrame::Target &target,
                               const QTransform &transform)
{
    const QColor C = frame.targetColor(target);
    painter.setBrush(Qt::NoBrush);

    const auto trail = frame.trails.constFind(target.ac->id);
    if (trail != frame.trails.cend() && !trail->isEmpty()) {
        const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
        const QImage &dot = trailDot(C, ratio);
        const double half = dot.width() / ratio / 2;
        const double brightness = painter.opacity();
        for (qsizetype i = 0; i < trail->size(); ++i) {
            const QPointF p = transform.map(frame.planePoint(trail->at(i)));
            painter.setOpacity(brightness * (0.12 + 0.08 * double(i)) * frame.style.history);
            painter.drawImage(QPointF(p.x() - half, p.y() - half), dot);
        }
        painter.setOpacity(brightness);
    }
    if (frame.ptlMin >= 1 && ScopeFrame::predicted(target)) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(stroke(withOpacity(C, 0.55), 1));
        drawLineInBands(painter, target.at, transform.map(frame.predictedPoint(target)));
    }
    {
        // From a picture of the symbol painted once per quarter-pixel offset: a thousand small
        // ellipses rasterised afresh are a large share of a busy frame.
        const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
        const auto [x, y, qx, qy] = QuarterPixel::of(target.at * ratio);
        const QImage &symbol = symbolDot(C, target.mine ? 3.6 : 2.6, ratio, qx, qy);
        const double half = symbol.width() / 2;
        painter.drawImage(QPointF(x - half, y - half) / ratio, symbol);
    }
    if (target.status.selected) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(stroke(ScopeTheme::text, 1.2));
        painter.drawEllipse(target.at, 9, 9);
    }
}

const QImage &ScopeRenderer::trailDot(const QColor &color, double ratio)
{
    if (ratio != m_dotRatio) {
        m_dots.clear();
        m_dotRatio = ratio;
    }
    const QRgb key = color.rgba();
    auto it = m_dots.find(key);
    if (it == m_dots.end()) {
        if (m_dots.size() > 64) // pulsing colours make new ones; keep the set small
            m_dots.clear();
        // 5 × 5 points: the dot's centre on a pixel corner like a point at whole coordinates.
        QImage dot(QSize(5, 5) * ratio, QImage::Format_ARGB32_Premultiplied);
        dot.setDevicePixelRatio(ratio);
        dot.fill(Qt::transparent);
        QPainter p(&dot);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(2.5, 2.5), 1.2, 1.2);
        p.end();
        it = m_dots.insert(key, dot);
    }
    return *it;
}

const QImage &ScopeRenderer::symbolDot(const QColor &color, double radius, double ratio, int qx, int qy)
{
    if (ratio != m_symbolRatio) {
        m_symbols.clear();
        m_symbolRatio = ratio;
    }
    const quint64 key = quint64(color.rgba()) << 32 | quint64(qRound(radius * 10)) << 4 | quint64(qx) << 2 | quint64(qy);
    auto it = m_symbols.find(key);
    if (it == m_symbols.end()) {
        if (m_symbols.size() > 512) // pulsing colours make new ones; keep the set small
            m_symbols.clear();
        // An even number of device pixels, the centre on the middle corner moved by the offset.
        const int side = 2 * (int(std::ceil(radius * ratio)) + 2);
        QImage dot(side, side, QImage::Format_ARGB32_Premultiplied);
        dot.fill(Qt::transparent);
        QPainter p(&dot);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(side / 2 + qx / 4.0, side / 2 + qy / 4.0), radius * ratio, radius * ratio);
        p.end();
        dot.setDevicePixelRatio(ratio);
        it = m_symbols.insert(key, dot);
    }
    return *it;
}

void ScopeRenderer::drawTag(QPainter &painter, const ScopeFrame::Target &target, const Measured &m, const QRectF &R)
{
    const QPointF at = target.at;
    const QPointF near(std::clamp(at.x(), R.left(), std::max(R.left(), R.right())),
                       std::clamp(at.y(), R.top(), std::max(R.top(), R.bottom())));
    if (near != at) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(stroke(withOpacity(m.color, 0.6), 0.8));
        painter.drawLine(at, near);
    }

    // The texts start on a whole device pixel: a tag's glyphs then fall on the same fractions
    // of a pixel wherever it is, and a moving tag draws the glyph images a still one does
    // rather than filling the glyph cache with every fraction.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QPointF origin(std::round((R.left() + 2) * ratio) / ratio, std::round((R.top() + 1) * ratio) / ratio);
    double y = origin.y();
    qsizetype k = 0;
    for (qsizetype i = 0; i < m.lines.size(); ++i) {
        double x = origin.x();
        for (const ScopeFrame::TextRun &run : m.lines[i].runs) {
            const ScopeText::Entry &e = *m.runs[k++];
            painter.setPen(run.color);
            m_text.draw(painter, QPointF(x, y + m.lineAscent[i] - e.ascent), e);
            x += e.width;
        }
        y += m.lineHeight[i];
    }

    if (m.badges.isEmpty() || m.lines.isEmpty())
        return;
    double x = origin.x() + m.lineWidth[0] + 6;
    const double top = origin.y() + (m.lineHeight[0] - 13) / 2;
    for (qsizetype b = 0; b < m.badges.size(); ++b) {
        const ScopeFrame::Badge &badge = m.badges[b];
        const ScopeText::Entry &e = *m.badgeTexts[b];
        const QRectF box(x, top, e.width + 8, 13);
        QPainterPath shape;
        shape.addRoundedRect(box, 3, 3);
        if (badge.outlined) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(stroke(withOpacity(badge.color, 0.7), 1));
            painter.drawPath(shape);
        } else {
            painter.fillPath(shape, withOpacity(badge.color, badge.fill));
        }
        painter.setPen(badge.color);
        m_text.draw(painter, box.center() - QPointF(e.width / 2, e.height / 2), e);
        x += e.width + 8 + 4;
    }
}

void ScopeRenderer::drawVector(QPainter &painter, const ScopeFrame::Vector &vector, const ScopeStyle &style)
{
    const QColor tint = style.tint();
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(stroke(tint, 1.6, {6, 4}));
    painter.drawLine(vector.from, vector.to);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawEllipse(vector.to, 4, 4);
    const ScopeText::Entry &e = m_text.get(vector.label, ScopeText::Face::MonoMedium, 14, {300, 40});
    const QRectF box(vector.to.x() + 12, vector.to.y() - e.height - 14, e.width + 14, e.height + 8);
    QPainterPath shape;
    shape.addRoundedRect(box, 6, 6);
    painter.fillPath(shape, tint);
    painter.setPen(ScopeTheme::background);
    m_text.draw(painter, box.center() - QPointF(e.width / 2, e.height / 2), e);
    painter.restore();
}

QList<ScopeFrame::Hit> ScopeRenderer::draw(const ScopeFrame &frame, QPainter &painter, QSizeF size)
{
    const QTransform transform = ScopeFrame::frameTransform(frame.camera, size);
    const QRectF cull = ScopeFrame::cullRect(size);
    m_text.beginFrame(painter.device());

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // Steps 1–5: the map picture, from the cache when nothing it shows has changed, moved with
    // the camera while it pans or zooms.
    StaticKey key{frame.map.sectors.constData(), frame.map.fixes.constData(), frame.map.sectors.size(),
                  frame.style.map, frame.style.palette, frame.mySectors, frame.rangeRings, frame.focus.has_value(),
                  frame.focus ? frame.focus->area : QPainterPath(), frame.focus ? frame.focus->ring : std::nullopt,
                  m_background, frame.seatMarks.volumes};
    const bool current = m_staticKey && *m_staticKey == key;
    if (!current)
        m_staticKey = std::move(key);
    m_map.draw(painter, size, frame.camera, frame.glideTo, current,
               [&](QPainter &picture, const ScopeCamera &camera, const QTransform &t, QSizeF area) {
                   if (camera.center == frame.camera.center && camera.scale == frame.camera.scale) {
                       paintStatic(picture, frame, t, area);
                   } else { // what the map shows at a scale follows the camera it is painted for
                       ScopeFrame at = frame;
                       at.camera = camera;
                       paintStatic(picture, at, t, area);
                   }
               });

    // Steps 6–7: targets and conflicts.
    frame.makeTargets(transform, cull, m_targets);
    ScopeMarks::drawConflicts(painter, frame, m_targets);
    m_pulsing = !frame.alerts.conflicts.isEmpty();

    // Step 8: tag texts, sizes and layout.
    const qsizetype n = m_targets.size();
    if (m_measured.size() < size_t(n))
        m_measured.resize(size_t(n));
    m_requestOf.assign(size_t(n), -1);
    m_requests.clear();
    std::vector<int> targetOfRequest;
    targetOfRequest.reserve(size_t(n));
    QHash<QString, int> lastRequest;
    lastRequest.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const ScopeFrame::Target &t = m_targets[i];
        if (t.detail == TagDetail::Hidden)
            continue;
        Measured &m = m_measured[size_t(i)];
        measure(frame, t, m);
        double width = 0, height = 0;
        for (qsizetype l = 0; l < m.lineWidth.size(); ++l) {
            width = std::max(width, m.lineWidth[l] + (l == 0 ? m.badgeWidth : 0));
            height += m.lineHeight[l];
        }
        lastRequest.insert(t.ac->id, int(m_requests.size()));
        targetOfRequest.push_back(int(i));
        m_requests.append({t.ac->id, t.at, QSizeF(width + 4, height + 2)});
    }
    // While the camera zooms the tags ride with their targets; they are laid out again on the
    // first frame at a scale held.
    m_tagsFollowed = (m_lastScale && *m_lastScale != frame.camera.scale)
                     || (frame.glideTo && frame.glideTo->scale != frame.camera.scale);
    m_lastScale = frame.camera.scale;
    // The map's own texts (field codes and names, fix names) are in the map picture: the tags
    // keep off them where they have room, and so do the sector names and the chart labels.
    layoutMapTexts(frame, transform, cull, m_mapTexts);
    m_mapTextBoxes.clear();
    for (const MapText &t : std::as_const(m_mapTexts))
        m_mapTextBoxes.append(t.box());
    if (frame.tagArea.isEmpty())
        TagLayout::place(m_requests, *frame.tagSlots, size, m_boxes, m_tagsFollowed, m_mapTextBoxes);
    else
        TagLayout::placeWithin(m_requests, *frame.tagSlots, frame.tagArea, m_boxes, m_tagsFollowed, m_mapTextBoxes);
    // A repeated id keeps the later request's lines and box.
    for (qsizetype i = 0; i < n; ++i)
        m_requestOf[size_t(i)] = lastRequest.value(m_targets[i].ac->id, -1);

    // Step 9: obstacles.
    m_obstacles.clear();
    m_obstacles.reserve(n + m_boxes.size() + 32);
    for (const ScopeFrame::Target &t : std::as_const(m_targets))
        m_obstacles.append(QRectF(t.at.x() - kTargetSquare / 2, t.at.y() - kTargetSquare / 2, kTargetSquare,
                                  kTargetSquare));
    for (const TagLayout::Box &b : std::as_const(m_boxes))
        m_obstacles.append(b.rect);
    m_obstacles.append(frame.keepClear);
    m_obstacles.append(m_mapTextBoxes);

    // Steps 10–11: chart overlays, seat volumes and labels.
    if (frame.drawChartOverlays) {
        painter.save();
        frame.drawChartOverlays(painter, transform, m_obstacles, frame);
        painter.restore();
    }
    painter.setOpacity(frame.style.map);
    // Their outlines are in the map picture.
    m_sectorNames = ScopeMarks::drawSeatVolumes(painter, frame, transform, m_obstacles, size, m_text, false);
    m_sectorNames.append(ScopeMarks::drawSeatLabels(painter, frame, transform, m_obstacles, cull, m_text));

    // Step 12: targets and tags, the lowest priority first.
    QList<ScopeFrame::Hit> hits;
    hits.reserve(n);
    m_drawnTags.clear();
    // Only in the open radar: none drawn in the margins beside the panels.
    painter.save();
    if (!frame.tagArea.isEmpty())
        painter.setClipRect(frame.tagArea, Qt::IntersectClip);
    for (qsizetype i = n - 1; i >= 0; --i) {
        const ScopeFrame::Target &t = m_targets[i];
        m_pulsing = m_pulsing || t.status.offeredFrom
                    || (t.status.handoff && (t.ac->handoffState == QLatin1String("offered") || t.ac->overdueSec > 0));
        painter.setOpacity(ScopeFrame::bright(t) ? frame.style.mine : frame.style.other);
        drawTarget(painter, frame, t, transform);
        hits.append({t.ac->id, t.at});
        const int r = m_requestOf[size_t(i)];
        if (r < 0)
            continue;
        const TagLayout::Box &box = m_boxes[r];
        if (ScopeFrame::plain(t) && box.crowded > 0)
            continue;
        drawTag(painter, t, m_measured[size_t(targetOfRequest[size_t(r)])], box.rect);
        m_drawnTags.insert(t.ac->id, box.rect);
    }
    painter.restore();
    painter.setOpacity(1);

    // Step 13: the drag vector.
    if (frame.vector)
        drawVector(painter, *frame.vector, frame.style);

    painter.restore();
    m_text.endFrame();
    return hits;
}
