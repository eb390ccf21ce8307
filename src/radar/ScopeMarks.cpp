/*
 * Paints the conflict lines with their pulsing rings, and the names, outlines and labels of the
 * seats. Conflicts use the screen points already held by the targets, while seat marks are
 * projected to the plane and mapped through the transform. Band names and labels share the
 * obstacle list: each placed box is appended, so whatever is drawn earlier keeps its place and
 * later text that would meet it is left out. The functions that place text return their own boxes.
 */
#include "radar/ScopeMarks.h"

#include "theme/ScopeTheme.h"
#include "radar/QuarterPixel.h"
#include "radar/ScopePen.h"
#include "radar/ScopeText.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

using ScopePen::stroke;
using ScopePen::withOpacity;

namespace {

// Boxes that merely share an edge do not count as meeting.
bool meetsAny(const QRectF &r, const QList<QRectF> &rects)
{
    return std::any_of(rects.cbegin(), rects.cend(), [&](const QRectF &o) { return r.intersects(o); });
}

// A conflict's ring, stroked once per colour, radius (to a tenth of a point) and quarter-pixel
// offset, then blitted. Stroked afresh on every pulsing frame, a ring's few hundred coverage
// spans are enough for the raster engine to hand each fill to its worker threads, waking them
// thirty times a second while a conflict lasts.
void drawRing(QPainter &painter, QPointF center, double radius, const QColor &color)
{
    struct Cache
    {
        double ratio = 0;
        QHash<quint64, QImage> rings;
    };
    if (painter.worldTransform().type() != QTransform::TxNone) { // a blit would land off its pixel grid
        painter.save();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(stroke(color, 1.4));
        painter.drawEllipse(center, radius, radius);
        painter.restore();
        return;
    }
    // One cache per painting thread, so no lock is needed.
    thread_local Cache cache;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    // The ratio is not part of the key, so images made for another one have to go.
    if (ratio != cache.ratio) {
        cache.rings.clear();
        cache.ratio = ratio;
    }
    // Worked out in device pixels: 10.3 at ratio 2 is 20.6, so x is 20 and qx is 2.
    const auto [x, y, qx, qy] = QuarterPixel::of(center * ratio);
    // The ring is painted opaque and its alpha applied at the blit, so a fading colour needs no
    // new image.
    QColor opaque = color;
    opaque.setAlpha(255);
    // Colour sits in the top 32 bits, the radius in tenths from bit 4, qx in bits 2 and 3, qy in
    // the lowest two. The offsets fit because QuarterPixel::of folds 4 into the next pixel.
    const quint64 key = quint64(opaque.rgba()) << 32 | quint64(qRound(radius * 10)) << 4 | quint64(qx) << 2 | quint64(qy);
    auto it = cache.rings.find(key);
    if (it == cache.rings.end()) {
        if (cache.rings.size() > 256) // a pulse sweeps through a few dozen radii
            cache.rings.clear();
        const double width = 1.4;
        // Always even, so the middle falls on a whole pixel, with two pixels to spare on each side
        // for the offset and soft edges. Radius 13 at ratio 1 gives 2 × (15 + 2) = 34.
        const int side = 2 * (int(std::ceil((radius + width) * ratio)) + 2);
        QImage ring(side, side, QImage::Format_ARGB32_Premultiplied);
        ring.fill(Qt::transparent);
        QPainter r(&ring);
        r.setRenderHint(QPainter::Antialiasing);
        r.setBrush(Qt::NoBrush);
        r.setPen(stroke(opaque, width * ratio));
        // Rounded just as in the key, so the image does not depend on which of the radii sharing
        // that key came first.
        const double R = qRound(radius * 10) / 10.0 * ratio;
        r.drawEllipse(QPointF(side / 2 + qx / 4.0, side / 2 + qy / 4.0), R, R);
        r.end();
        // Set only after painting; set earlier, it would make the painter scale coordinates that
        // are already in device pixels.
        ring.setDevicePixelRatio(ratio);
        it = cache.rings.insert(key, ring);
    }
    const double half = it->width() / 2;
    const double opacity = painter.opacity();
    painter.setOpacity(opacity * color.alphaF());
    // The whole-pixel corner is worked out in device pixels, then divided by the ratio because the
    // painter works in points.
    painter.drawImage(QPointF(x - half, y - half) / ratio, *it);
    painter.setOpacity(opacity);
}

} // namespace

namespace ScopeMarks {

void drawConflicts(QPainter &painter, const ScopeFrame &frame, const QList<ScopeFrame::Target> &targets)
{
    const QList<ScopeAlerts::Pair> &pairs = frame.alerts.conflicts;
    if (pairs.isEmpty())
        return;

    QHash<QString, QPointF> at;
    at.reserve(targets.size());
    // If two targets share a callsign the first one counts, which is the one of higher priority in
    // a sorted list.
    for (const ScopeFrame::Target &t : targets)
        if (!at.contains(t.ac->callsign))
            at.insert(t.ac->callsign, t.at);

    // Runs from 0.1 to 1 and drives both the alpha and the radius, so rings grow as they brighten.
    const double a = std::sin(frame.now * 5.5) * 0.45 + 0.55;

    // Soonest last, so conflicts happening now lie on top.
    std::vector<qsizetype> order(size_t(pairs.size()));
    std::iota(order.begin(), order.end(), 0);
    // A conflict happening now counts as -1, so times of 40, 12 and none are drawn in that order.
    auto key = [&](qsizetype i) { return pairs[i].inSec.value_or(-1); };
    std::stable_sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) { return key(x) > key(y); });

    painter.save();
    painter.setBrush(Qt::NoBrush);
    for (qsizetype i : order) {
        const ScopeAlerts::Pair &pair = pairs[i];
        const auto pa = at.constFind(pair.a);
        const auto pb = at.constFind(pair.b);
        // Both ends must be targets: if one aircraft was culled or cut by the focus, the pair gets
        // neither line nor rings.
        if (pa == at.cend() || pb == at.cend())
            continue;
        QColor color;
        if (!pair.inSec) {
            color = withOpacity(ScopeTheme::danger, 0.5 * a + 0.45);
            painter.setPen(stroke(color, 1.8));
        } else {
            color = withOpacity(ScopeTheme::warning, 0.45 * a + 0.35);
            painter.setPen(stroke(color, 1.5, {4, 4}));
        }
        painter.drawLine(*pa, *pb);
        // Between 13.3 and 16 points, so a full pulse needs fewer than thirty cached radii per
        // colour and offset.
        const double r = 3 * a + 13;
        drawRing(painter, *pa, r, color);
        drawRing(painter, *pb, r, color);
    }
    painter.restore();
}

void drawSeatOutlines(QPainter &painter, const ScopeFrame &frame, const QTransform &transform)
{
    const NMProjection &projection = frame.map.projection;
    QPainterPath outline;
    for (const SeatMarks::Volume &volume : frame.seatMarks.volumes) {
        const qsizetype n = volume.pts.size();
        if (n < 2)
            continue;
        // Flag k belongs to the edge from point k to the next, and the last edge wraps to point 0.
        // Edges beyond a shorter flag list are not drawn.
        for (qsizetype k = 0; k < n && k < volume.inner.size(); ++k) {
            if (!volume.inner[k])
                continue;
            outline.moveTo(transform.map(projection.point(volume.pts[k])));
            outline.lineTo(transform.map(projection.point(volume.pts[(k + 1) % n])));
        }
    }
    if (outline.isEmpty())
        return;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(stroke(withOpacity(frame.style.tint(), 0.35), 1, {5, 5}));
    painter.drawPath(outline);
    painter.restore();
}

QList<QRectF> drawSeatVolumes(QPainter &painter, const ScopeFrame &frame, const QTransform &transform,
                              QList<QRectF> &obstacles, QSizeF canvas, ScopeText &text, bool outlines)
{
    QList<QRectF> placed;
    const QList<SeatMarks::Volume> &volumes = frame.seatMarks.volumes;
    if (volumes.isEmpty())
        return placed;

    const QColor tint = frame.style.tint();
    // Only the middle of a name is tested against this, so a wide box may reach into the 20-point
    // border.
    const QRectF inside(20, 20, canvas.width() - 40, canvas.height() - 40);
    const NMProjection &projection = frame.map.projection;
    // One name per band: a sector drawn as several volumes, or with long edges, is named once.
    QSet<QString> named;

    painter.save();
    for (const SeatMarks::Volume &volume : volumes) {
        const qsizetype n = volume.pts.size();
        if (n < 2)
            continue;
        QList<QPointF> plane;
        plane.reserve(n);
        for (const QList<double> &p : volume.pts)
            plane.append(projection.point(p));

        const ScopeText::Entry &band = text.get(volume.band, ScopeText::Face::MonoMedium, 9.5, {200, 20});
        const double w = band.width;
        // Adding the band to `named` ends both loops, and the cap on names counts across all
        // volumes.
        for (qsizetype k = 0; k < n && placed.size() < kMaxBandLabels && !named.contains(volume.band); ++k) {
            const QPointF nA = plane[k];
            const QPointF nB = plane[(k + 1) % n];
            const QPointF A = transform.map(nA);
            const QPointF B = transform.map(nB);
            const double P = std::hypot(B.x() - A.x(), B.y() - A.y());
            // Written as a negation so that a NaN length is skipped too.
            if (!(P > 110))
                continue;
            // An edge of 600 points is tried at 110, 330 and 550 until one spot is free.
            for (double d = 110; d < P && placed.size() < kMaxBandLabels && !named.contains(volume.band); d += 220) {
                const double t = d / P;
                const QPointF R = A + t * (B - A);
                // The transform is affine, so the same fraction marks the same spot on the plane,
                // where the focus is tested.
                const QPointF nm = nA + t * (nB - nA);
                if (!inside.contains(R) || !frame.inFocus(nm))
                    continue;
                // Six points of padding at each end: a name 40 wide gets a box of 52 by 16,
                // centred on the edge.
                const QRectF box(R.x() - (w + 12) / 2, R.y() - 8, w + 12, 16);
                if (meetsAny(box, placed) || meetsAny(box, obstacles))
                    continue;
                placed.append(box);
                obstacles.append(box);
                named.insert(volume.band);
                QPainterPath shape;
                shape.addRoundedRect(box, 8, 8);
                painter.setPen(stroke(withOpacity(tint, 0.45), 1));
                painter.setBrush(withOpacity(QColor(5, 12, 20), 0.85));
                painter.drawPath(shape);
                painter.setPen(withOpacity(tint, 0.9));
                text.draw(painter, R - QPointF(band.width / 2, band.height / 2), band);
            }
        }
    }
    painter.restore();
    // Drawn after the names, so the dashes pass over their boxes.
    if (outlines)
        drawSeatOutlines(painter, frame, transform);
    return placed;
}

QList<QRectF> drawSeatLabels(QPainter &painter, const ScopeFrame &frame, const QTransform &transform,
                             QList<QRectF> &obstacles, const QRectF &cull, ScopeText &text)
{
    QList<QRectF> placed;
    const QList<SeatMarks::Label> &labels = frame.seatMarks.labels;
    if (labels.isEmpty())
        return placed;

    std::vector<qsizetype> order(size_t(labels.size()));
    std::iota(order.begin(), order.end(), 0);
    // The player's own labels go first and so win the space; within each group the order is kept.
    std::stable_partition(order.begin(), order.end(), [&](qsizetype i) { return labels[i].mine; });

    const QColor tint = frame.style.tint();
    painter.save();
    for (qsizetype i : order) {
        const SeatMarks::Label &label = labels[i];
        if (frame.focus && !label.mine)
            continue;
        const QPointF p = transform.map(frame.map.projection.point(label.pos));
        if (!cull.contains(p))
            continue;

        const ScopeText::Entry &title =
            text.get(label.text.toUpper(), ScopeText::Face::LabelSemiBold, label.mine ? 11 : 10, {400, 30});
        const bool hasSub = label.sub && !label.sub->isEmpty();
        const ScopeText::Entry *sub =
            hasSub ? &text.get(*label.sub, ScopeText::Face::MonoRegular, 9.5, {400, 30}) : nullptr;
        const double sw = sub ? sub->width : 0;
        const double sh = sub ? sub->height : 0;
        const double bw = std::max(title.width, sw) + 4;
        // The title stands on the anchor and the second line starts 2 points below it: heights of
        // 14 and 12 give a box 28 high, starting 14 above the point.
        const QRectF box(p.x() - bw / 2, p.y() - title.height, bw, title.height + 2 + sh);
        // A label that meets an obstacle is dropped whole, not moved or shown without its second
        // line.
        if (meetsAny(box, obstacles))
            continue;
        obstacles.append(box);
        placed.append(box);

        painter.setPen(label.mine ? withOpacity(tint, 0.9) : withOpacity(ScopeTheme::slate, 0.8));
        text.draw(painter, QPointF(p.x() - title.width / 2, p.y() - title.height), title);
        if (sub) {
            painter.setPen(label.mine ? withOpacity(tint, 0.6) : withOpacity(ScopeTheme::slate, 0.6));
            text.draw(painter, QPointF(p.x() - sw / 2, p.y() + 2), *sub);
        }
    }
    painter.restore();
    return placed;
}

} // namespace ScopeMarks
