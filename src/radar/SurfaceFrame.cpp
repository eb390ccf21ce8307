#include "radar/SurfaceFrame.h"

#include "theme/Theme.h"
#include "engine/EngineSession.h"
#include "radar/CameraPicture.h"
#include "radar/SurfacePalette.h"
#include "radar/TagLayout.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLineF>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

using namespace SurfacePalette;

namespace {

// A pen whose width stays in points whatever the painter's transform.
QPen screenPen(const QColor &color, double width, Qt::PenCapStyle cap = Qt::FlatCap,
               Qt::PenJoinStyle join = Qt::MiterJoin)
{
    QPen pen(color, width, Qt::SolidLine, cap, join);
    pen.setMiterLimit(10);
    pen.setCosmetic(true);
    return pen;
}

// Dashes given in points; Qt counts them in pen widths.
QPen dashedPen(const QColor &color, double width, double on, double off)
{
    QPen pen = screenPen(color, width);
    pen.setDashPattern({on / width, off / width});
    pen.setDashOffset(0);
    return pen;
}

struct TextFace
{
    QFont font;
    QFontMetricsF metrics;
    explicit TextFace(const QFont &f)
        : font(f)
        , metrics(f)
    {
    }
};

// The faces of the ground radar, made once.
struct Faces
{
    TextFace designator{Theme::mono(12, QFont::DemiBold)};
    TextFace spot{Theme::mono(9)};
    TextFace spine{Theme::mono(12, QFont::DemiBold)};
    TextFace minor{Theme::mono(10)};
    TextFace stand{Theme::mono(9)};
    TextFace tagFirst{Theme::mono(13, QFont::DemiBold)};
    TextFace tagOther{Theme::mono(12)};
};

const Faces &faces()
{
    // Kept for the process: fonts must not outlive the application object in a static.
    static const Faces *const f = new Faces;
    return *f;
}

// Points between a runway's end and the middle of its designator.
constexpr double designatorGap = 16;

void drawCentred(QPainter &painter, const TextFace &face, const QString &text, QPointF centre)
{
    const double w = face.metrics.horizontalAdvance(text);
    painter.setFont(face.font);
    painter.drawText(QPointF(centre.x() - w / 2, centre.y() + (face.metrics.ascent() - face.metrics.descent()) / 2), text);
}

void drawFromTopLeft(QPainter &painter, const TextFace &face, const QString &text, QPointF topLeft)
{
    painter.setFont(face.font);
    painter.drawText(QPointF(topLeft.x(), topLeft.y() + face.metrics.ascent()), text);
}

void drawFromBottomLeft(QPainter &painter, const TextFace &face, const QString &text, QPointF bottomLeft)
{
    painter.setFont(face.font);
    painter.drawText(QPointF(bottomLeft.x(), bottomLeft.y() - face.metrics.descent()), text);
}

// The static layers (background through hold bars and spots) of each view, kept as one opaque
// picture: they cost most of a frame and change only with the camera, the window size or a
// runway's state, and the picture follows the camera while it pans or zooms.
struct BaseLayers
{
    const void *view = nullptr; // the paint device it was last drawn onto
    std::weak_ptr<const SurfaceGeometry> surface;
    decltype(SurfaceFrameInfo::runways) runways;
    CameraPicture picture;

    bool shows(const SurfaceFrame &f) const
    {
        return !surface.owner_before(f.surface) && !f.surface.owner_before(surface) && !surface.expired()
               && runways == f.info.runways;
    }
};

// Painting is on the GUI thread; one entry per thread keeps it free of locks. Two entries serve
// the ground radar window and the scope's ground view side by side.
thread_local std::array<BaseLayers, 2> baseCache;
thread_local size_t baseCacheNext = 0;
thread_local int baseBuilds = 0;

// Whether a cached image blitted 1:1 gives the very pixels direct drawing would.
bool canBlit(const QPainter &painter)
{
    const QPaintEngine *engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return false;
    const QTransform &w = painter.worldTransform();
    return w.type() == QTransform::TxNone && painter.opacity() == 1.0
           && painter.compositionMode() == QPainter::CompositionMode_SourceOver;
}

// Everything below the route: background, surfaces, runways, terminals, hold bars and spots.
void drawBase(const SurfaceFrame &f, QPainter &painter, const QTransform &t, QSizeF size)
{
    const auto &surface = f.surface;
    painter.fillRect(QRectF(QPointF(0, 0), size), groundBackground);

    if (surface) {
        painter.save();
        painter.setTransform(t, true);
        painter.setPen(Qt::NoPen);
        painter.fillPath(surface->aprons, apronFill);
        painter.fillPath(surface->hangars, hangarFill);
        painter.restore();

        f.drawTaxiSurfaces(painter, t);
        f.drawRunways(painter, t);

        painter.save();
        painter.setTransform(t, true);
        painter.fillPath(surface->terminals, terminalFill);
        painter.strokePath(surface->terminals, screenPen(terminalEdge, 1));
        painter.restore();

        f.drawHoldBarsAndSpots(painter, t);
    }
}

} // namespace

std::optional<SurfaceFrame> SurfaceFrame::forSession(const EngineSession &session, const ScopeCamera &camera,
                                                    const std::optional<QString> &selectedId, double now)
{
    const auto map = session.map();
    auto layout = session.surface();
    if (!map || !layout)
        return std::nullopt;
    SurfaceFrame frame;
    frame.surface = std::move(layout);
    frame.projection = map->projection;
    frame.camera = camera;
    frame.aircraft = session.aircraft();
    frame.info = session.surfaceInfo();
    frame.selectedId = selectedId;
    frame.works = [&session](const AircraftState &a) { return session.isMine(a); };
    frame.shown = [&session, now](const AircraftState &a) { return session.glidePosition(a, now); };
    frame.preview = session.surfacePreview();
    return frame;
}

bool SurfaceFrame::settledOn(const QPaintDevice *view)
{
    for (const BaseLayers &e : baseCache)
        if (e.view == view)
            return e.picture.settled();
    return true;
}

int SurfaceFrame::layoutPictureBuilds()
{
    return baseBuilds;
}

const AircraftState *SurfaceFrame::selectedAircraft() const
{
    if (!selectedId)
        return nullptr;
    for (const AircraftState &a : aircraft)
        if (a.id == *selectedId)
            return &a;
    return nullptr;
}

QList<HitBox::Hit> SurfaceFrame::draw(QPainter &painter, QSizeF size) const
{
    const QTransform t = camera.transform(size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    if (surface && canBlit(painter)) {
        const void *view = painter.device();
        BaseLayers *entry = nullptr;
        for (BaseLayers &e : baseCache)
            if (e.view == view)
                entry = &e;
        if (!entry) {
            entry = &baseCache[baseCacheNext];
            baseCacheNext = (baseCacheNext + 1) % baseCache.size();
            *entry = BaseLayers{};
            entry->view = view;
        }
        const bool current = entry->shows(*this);
        if (!current) {
            entry->surface = surface;
            entry->runways = info.runways;
        }
        entry->picture.setFill(groundBackground);
        entry->picture.draw(painter, size, camera, glideTo, current,
                            [this](QPainter &base, const ScopeCamera &at, const QTransform &bt, QSizeF area) {
                                if (at.center == camera.center && at.scale == camera.scale) {
                                    drawBase(*this, base, bt, area);
                                } else { // what the surfaces show at a scale follows the camera
                                    SurfaceFrame there = *this;
                                    there.camera = at;
                                    drawBase(there, base, bt, area);
                                }
                                ++baseBuilds;
                            });
    } else {
        drawBase(*this, painter, t, size);
    }
    drawRoute(painter, t);
    if (surface) {
        drawLabels(painter, t);
        drawStandNames(painter, t);
    }
    QList<HitBox::Hit> hits = drawAircraft(painter, t, size);
    painter.restore();
    return hits;
}

void SurfaceFrame::drawTaxiSurfaces(QPainter &painter, const QTransform &t) const
{
    if (!surface)
        return;
    const double f = pointsPerFoot(camera.scale);
    painter.save();
    painter.setTransform(t, true);
    painter.setBrush(Qt::NoBrush);
    painter.strokePath(surface->taxilanes, screenPen(taxilaneColor, std::max(60 * f, 1.5), Qt::RoundCap, Qt::RoundJoin));
    painter.strokePath(surface->taxiways, screenPen(taxiwayColor, std::max(75 * f, 2.0), Qt::RoundCap, Qt::RoundJoin));
    painter.strokePath(surface->standLines, screenPen(standLineColor, std::max(6 * f, 0.7), Qt::RoundCap, Qt::RoundJoin));
    if (showsCentreLines(camera.scale)) {
        painter.setOpacity(painter.opacity() * centreLineOpacity);
        const QPen centre = screenPen(centreLineColor, 1, Qt::RoundCap, Qt::RoundJoin);
        painter.strokePath(surface->taxiways, centre);
        painter.strokePath(surface->taxilanes, centre);
    }
    painter.restore();
}

void SurfaceFrame::drawRunways(QPainter &painter, const QTransform &t) const
{
    if (!surface)
        return;
    const double s = camera.scale;
    painter.save();
    for (const SurfaceGeometry::Runway &r : surface->runways) {
        const QPointF a = t.map(r.a), b = t.map(r.b);
        const double w = std::max(r.widthNm * s, 3.0);
        painter.setPen(screenPen(runwayColor, w));
        painter.drawLine(a, b);
        const auto state = info.runways.constFind(r.ref);
        if (state != info.runways.cend()) {
            const QColor *wash = *state == QLatin1String("occupied")    ? &runwayOccupied
                                 : *state == QLatin1String("arrival")   ? &runwayArrival
                                 : *state == QLatin1String("departure") ? &runwayDeparture
                                                                         : nullptr;
            if (wash) {
                painter.setPen(screenPen(*wash, w + 8));
                painter.drawLine(a, b);
            }
        }
        if (w > 5) {
            painter.setPen(dashedPen(runwayMarkColor, 1, 8, 8));
            painter.drawLine(a, b);
        }
        const QPointF d = b - a;
        const QPointF u = d / std::max(std::hypot(d.x(), d.y()), 1.0);
        painter.setPen(runwayMarkColor);
        if (!r.ends.isEmpty())
            drawCentred(painter, faces().designator, r.ends.at(0), a - designatorGap * u);
        if (r.ends.size() >= 2)
            drawCentred(painter, faces().designator, r.ends.at(1), b + designatorGap * u);
    }
    painter.restore();
}

void SurfaceFrame::drawHoldBarsAndSpots(QPainter &painter, const QTransform &t) const
{
    if (!surface)
        return;
    const double f = pointsPerFoot(camera.scale);
    const double half = std::max(70 * f, 4.0) / 2;
    QPainterPath bars;
    for (const SurfaceGeometry::HoldBar &h : surface->holdBars) {
        const QPointF p = t.map(h.at), q = t.map(h.toward);
        const double angle = std::atan2(q.y() - p.y(), q.x() - p.x()) + M_PI / 2;
        const QPointF across(std::cos(angle) * half, std::sin(angle) * half);
        bars.moveTo(p - across);
        bars.lineTo(p + across);
    }
    painter.save();
    painter.strokePath(bars, screenPen(holdBarColor, 2));
    if (showsSpots(camera.scale)) {
        painter.setPen(spotColor);
        for (const SurfaceGeometry::Mark &spot : surface->spots) {
            const QPointF p = t.map(spot.at);
            painter.fillRect(QRectF(p.x() - 1.5, p.y() - 1.5, 3, 3), spotColor);
            drawFromBottomLeft(painter, faces().spot, spot.text, QPointF(p.x() + 4, p.y() - 5));
        }
    }
    painter.restore();
}

std::optional<SurfaceFrame::Route> SurfaceFrame::route(const QTransform &t) const
{
    const AircraftState *selected = selectedAircraft();
    Route r;
    const QList<double> *list = nullptr;
    if (preview.size() >= 4) {
        r.isPreview = true;
        list = &preview;
        r.points.append(selected ? toView(t, selected->lat, selected->lon) : toView(t, preview[0], preview[1]));
    } else if (selected && info.selectedPath.size() >= 4) {
        list = &info.selectedPath;
        r.points.append(toView(t, selected->lat, selected->lon));
    } else {
        return std::nullopt;
    }
    for (qsizetype i = 0; i + 1 < list->size(); i += 2)
        r.points.append(toView(t, list->at(i), list->at(i + 1)));
    return r;
}

void SurfaceFrame::drawRoute(QPainter &painter, const QTransform &t) const
{
    const std::optional<Route> r = route(t);
    if (!r)
        return;
    const QColor &color = r->isPreview ? previewColor : routeColor;
    painter.save();
    painter.setPen(r->isPreview ? dashedPen(color, 2.5, 5, 3) : dashedPen(color, 2, 6, 4));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(r->points.constData(), int(r->points.size()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(r->points.last(), 4, 4);
    painter.restore();
}

QList<SurfaceFrame::PlacedLabel> SurfaceFrame::placeLabels(const QTransform &t) const
{
    QList<PlacedLabel> placed;
    if (!surface)
        return placed;
    const bool minor = showsMinorLabels(camera.scale);
    QList<qsizetype> order;
    for (qsizetype i = 0; i < surface->labels.size(); ++i)
        if (surface->labels[i].spine || minor)
            order.append(i);
    const auto rank = [this](qsizetype i) {
        const SurfaceGeometry::Label &l = surface->labels[i];
        return (l.spine ? 0 : 2) + (l.primary ? 0 : 1);
    };
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return rank(a) < rank(b); });
    for (qsizetype i : order) {
        const SurfaceGeometry::Label &l = surface->labels[i];
        const QPointF p = t.map(l.at);
        // Estimated from the character count: measuring every label each frame costs too much.
        const double w = l.name.size() * 7.5 + 8;
        const QRectF box(p.x() - w / 2, p.y() - 8, w, 16);
        const bool overlaps = std::any_of(placed.cbegin(), placed.cend(), [&](const PlacedLabel &o) { return o.box.intersects(box); });
        if (!overlaps)
            placed.append({i, box});
    }
    return placed;
}

void SurfaceFrame::drawLabels(QPainter &painter, const QTransform &t) const
{
    const QList<PlacedLabel> placed = placeLabels(t);
    if (placed.isEmpty())
        return;
    QColor plate = groundBackground;
    plate.setAlphaF(float(labelPlateOpacity));
    painter.save();
    for (const PlacedLabel &p : placed) {
        const SurfaceGeometry::Label &l = surface->labels[p.index];
        painter.setPen(Qt::NoPen);
        painter.setBrush(plate);
        painter.drawRoundedRect(p.box, 3, 3);
        painter.setPen(l.spine ? spineLabelColor : labelColor);
        drawCentred(painter, l.spine ? faces().spine : faces().minor, l.name, p.box.center());
    }
    painter.restore();
}

void SurfaceFrame::drawStandNames(QPainter &painter, const QTransform &t) const
{
    if (!showsStandNames(camera.scale))
        return;
    painter.save();
    painter.setPen(standNameColor);
    for (const SurfaceGeometry::Mark &stand : surface->stands)
        drawCentred(painter, faces().stand, stand.text, t.map(stand.at) + QPointF(0, -8));
    painter.restore();
}

namespace {

// An aircraft of the frame drawn on the ground radar: its state, its ground info and its symbol.
struct DrawnTraffic
{
    const AircraftState *ac = nullptr;
    const SurfaceFrameInfo::Traffic *info = nullptr;
    QPointF at;
};

constexpr double kTagLine = 14; // points from one tag line to the next
constexpr double kTagPad = 2;   // around the tag's text
// A tag pushed out of its slots: gaps from its symbol, nearest first, and the sides tried at
// each (up and right first, then clockwise, as the slots); symbols it keeps clear of.
constexpr double kFarFirst = 50;
constexpr double kFarStep = 16;
constexpr double kFarLast = 146;
// The longest leader a tag pushed out may have: further, it reads as nobody's or another's.
constexpr double kFarReach = 72;
constexpr std::array<std::pair<int, int>, 8> kFarDirections{{{1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}}};
constexpr double kSymbolClear = 7; // at least; the drawn symbol's half length where larger

} // namespace

static QList<DrawnTraffic> drawnTraffic(const SurfaceFrame &frame, const QTransform &t, QSizeF size)
{
    QList<DrawnTraffic> out;
    if (frame.info.traffic.isEmpty())
        return out;
    QHash<QString, const SurfaceFrameInfo::Traffic *> byCallsign;
    byCallsign.reserve(frame.info.traffic.size());
    for (const SurfaceFrameInfo::Traffic &tr : frame.info.traffic)
        if (!byCallsign.contains(tr.callsign)) // the first entry of a callsign counts
            byCallsign.insert(tr.callsign, &tr);

    QList<DrawnTraffic> selectedLast;
    const double w = size.width(), h = size.height();
    const double m = SurfaceFrame::cullMargin;
    for (const AircraftState &a : frame.aircraft) {
        const auto it = byCallsign.constFind(a.callsign);
        if (it == byCallsign.cend())
            continue;
        const LatLon at = frame.shown ? frame.shown(a) : LatLon{a.lat, a.lon};
        const QPointF p = t.map(frame.projection.point(at.lat, at.lon));
        if (!(p.x() > -m && p.x() < w + m && p.y() > -m && p.y() < h + m))
            continue;
        (frame.selectedId && a.id == *frame.selectedId ? selectedLast : out).append({&a, *it, p});
    }
    out.append(selectedLast);
    return out;
}

QList<SurfaceFrame::PlacedTag> SurfaceFrame::placeTags(const QTransform &t, QSizeF size) const
{
    QList<PlacedTag> placed;
    const QList<DrawnTraffic> drawn = drawnTraffic(*this, t, size);
    const double s = camera.scale;
    // The selected aircraft's tag chooses first, then those of the aircraft the player works.
    std::array<QList<const DrawnTraffic *>, 3> ranks;
    for (const DrawnTraffic &d : drawn) {
        const bool selected = selectedId && *selectedId == d.ac->id;
        if (d.info->lines.isEmpty() || (!selected && d.info->parked && !d.info->readyPush && s < 2500))
            continue;
        const bool active = (works && works(*d.ac)) || d.info->readyPush;
        ranks[selected ? 0 : active ? 1 : 2].append(&d);
    }
    QList<const DrawnTraffic *> order;
    for (const auto &rank : ranks)
        order.append(rank);
    if (order.isEmpty())
        return placed;

    const auto sizeFor = [](const DrawnTraffic &d, qsizetype lines) {
        double width = 0;
        for (qsizetype i = 0; i < lines; ++i)
            width = std::max(width, (i == 0 ? faces().tagFirst : faces().tagOther).metrics.horizontalAdvance(d.info->lines[i]));
        return QSizeF(width + 2 * kTagPad, kTagLine * double(lines) + kTagPad);
    };
    TagSlots fresh;
    TagSlots &memory = tagSlots ? *tagSlots : fresh;
    QList<TagLayout::Request> requests;
    QList<qsizetype> lines;
    requests.reserve(order.size());
    for (const DrawnTraffic *d : order) {
        lines.append(d->info->lines.size());
        requests.append({d->ac->id, d->at, sizeFor(*d, lines.back())});
    }
    QList<TagLayout::Box> boxes;
    const QRectF area = tagArea.isEmpty() ? QRectF(QPointF(0, 0), size) : tagArea;
    // One layout of the whole tags, the runway names kept clear: laid out again with some
    // tags cut to their callsigns, the slots remembered flipped between the two answers from
    // frame to frame, and a tag that merely touched another lost its lines.
    const QList<QRectF> names = designatorBoxes(t);
    TagLayout::placeWithin(requests, memory, area, boxes, false, names);

    QList<QRectF> taken;
    QList<QLineF> leaders; // of the tags taken
    const auto meets = [](const QList<QRectF> &list, const QRectF &r) {
        return std::any_of(list.cbegin(), list.cend(), [&r](const QRectF &o) { return o.intersects(r); });
    };
    const auto free = [&](const QRectF &r) { return !meets(taken, r); };
    const auto onName = [&](const QRectF &r) { return TagLayout::coverOf(r, names) > TagLayout::kNameTouch; };
    const auto leaderTo = [](QPointF at, const QRectF &r) {
        return QLineF(at, QPointF(std::clamp(at.x(), r.left(), r.right()), std::clamp(at.y(), r.top(), r.bottom())));
    };
    // Read as another aircraft's: another symbol nearer the tag than its own, or its leader
    // across one already drawn.
    const auto misread = [&](const DrawnTraffic &d, const QRectF &r) {
        const QLineF mine = leaderTo(d.at, r);
        for (const DrawnTraffic &o : drawn)
            if (o.ac != d.ac && leaderTo(o.at, r).length() < mine.length())
                return true;
        return std::any_of(leaders.cbegin(), leaders.cend(), [&mine](const QLineF &l) {
            QPointF x;
            return l.p1() != mine.p1() && l.intersects(mine, &x) == QLineF::BoundedIntersection && x != l.p2()
                   && x != mine.p2();
        });
    };
    // At a row of gates the slots next to a symbol all lie on the neighbours' tags: such a tag
    // goes further out, on its leader, to the nearest spot that is free of tags, clear of every
    // other symbol and inside the open radar.
    // Close in the symbols are drawn to scale, far larger than the slots' reach.
    const double clear = std::max(kSymbolClear, std::max(120 * pointsPerFoot(s), 9.0) / 2);
    QList<QRectF> symbolBoxes;
    symbolBoxes.reserve(drawn.size());
    for (const DrawnTraffic &d : drawn)
        symbolBoxes.append(QRectF(d.at.x() - clear, d.at.y() - clear, 2 * clear, 2 * clear));
    // Nearest first; `own`: only a spot that reads as its own (a short leader crossing none, no
    // other symbol nearer).
    const auto farSpot = [&](const DrawnTraffic &d, QSizeF tag, bool own) -> std::optional<QRectF> {
        for (double gap = kFarFirst; gap <= kFarLast; gap += kFarStep) {
            for (const auto &[dx, dy] : kFarDirections) {
                const double left = dx > 0 ? d.at.x() + gap : dx < 0 ? d.at.x() - gap - tag.width() : d.at.x() - tag.width() / 2;
                const double top = dy > 0 ? d.at.y() + gap : dy < 0 ? d.at.y() - gap - tag.height() : d.at.y() - tag.height() / 2;
                const QRectF box(QPointF(left, top), tag);
                if ((own && leaderTo(d.at, box).length() > kFarReach) || !area.contains(box) || !free(box) || onName(box))
                    continue;
                if (std::any_of(symbolBoxes.cbegin(), symbolBoxes.cend(), [&box](const QRectF &o) { return o.intersects(box); }))
                    continue;
                if (own && misread(d, box))
                    continue;
                return box;
            }
        }
        return std::nullopt;
    };
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const DrawnTraffic &d = *order[i];
        QRectF box = boxes[i].rect;
        qsizetype shown = lines[i];
        if (!free(box) || !area.contains(box) || onName(box) || misread(d, box)) {
            // The whole tag further out where it reads as its own; else where the layout put it
            // if only its reading is in doubt; else, where the gates stand too close for that,
            // the whole tag at any spot further out, else where the layout put it if that is
            // free of tags though partly hidden or on a runway name, else the callsign there,
            // else the callsign further out.
            const qsizetype all = d.info->lines.size();
            const QSizeF callsign = sizeFor(d, 1);
            const QRectF near = TagLayout::slotRect(boxes[i].slot, d.at, callsign);
            if (const auto own = farSpot(d, sizeFor(d, all), true)) {
                box = *own;
                shown = all;
            } else if (free(box) && area.contains(box) && !onName(box)) {
                // as the layout placed it
            } else if (const auto far = farSpot(d, sizeFor(d, all), false)) {
                box = *far;
                shown = all;
            } else if (free(box)) {
                // as the layout placed it
            } else if (free(near)) {
                box = near;
                shown = 1;
            } else if (const auto farCallsign = farSpot(d, callsign, false)) {
                box = *farCallsign;
                shown = 1;
            } else {
                continue; // nowhere free on this part of the screen
            }
        }
        taken.append(box);
        leaders.append(leaderTo(d.at, box));
        placed.append({d.ac->id, d.at, box, shown});
    }
    return placed;
}

QList<HitBox::Hit> SurfaceFrame::drawAircraft(QPainter &painter, const QTransform &t, QSizeF size) const
{
    QList<HitBox::Hit> hits;
    const QList<DrawnTraffic> drawn = drawnTraffic(*this, t, size);
    if (drawn.isEmpty())
        return hits;

    const double s = camera.scale;
    const double f = pointsPerFoot(s);
    const double r = std::max(120 * f, 9.0) / 2;
    const double ring = std::max(96 * f, 12.0);
    QHash<QString, QColor> symbols;

    painter.save();
    for (const DrawnTraffic &d : drawn) {
        const AircraftState *a = d.ac;
        const SurfaceFrameInfo::Traffic *tr = d.info;
        const QPointF p = d.at;
        hits.append({a->id, p});

        const bool selected = selectedId && *selectedId == a->id;
        const bool working = works && works(*a);
        const QColor &symbol = selected                       ? selectedColor
                               : (working || tr->readyPush)   ? (tr->arrival ? arrivalColor : departureColor)
                                                              : idleColor;
        symbols.insert(a->id, symbol);
        const double hdg = a->hdgDeg * M_PI / 180;
        const double c = std::cos(hdg), sn = std::sin(hdg);
        if (tr->onSurface) {
            std::array<QPointF, 16> outline;
            for (size_t i = 0; i < outline.size(); ++i) {
                const QPointF o = aircraftOutline[i];
                outline[i] = QPointF(p.x() + (o.x() * c - o.y() * sn) * r, p.y() + (o.x() * sn + o.y() * c) * r);
            }
            painter.setPen(Qt::NoPen);
            painter.setBrush(symbol);
            painter.drawPolygon(outline.data(), int(outline.size()), Qt::WindingFill);
        } else {
            painter.fillRect(QRectF(p.x() - 3, p.y() - 3, 6, 6), symbol);
            painter.setPen(screenPen(symbol, 1));
            painter.drawLine(p, QPointF(p.x() + 18 * sn, p.y() - 18 * c));
        }
        if (selected) {
            painter.setPen(screenPen(selectedColor, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(p, ring, ring);
        }
    }

    // The tags over all symbols, each joined to its aircraft by a leader.
    QColor tagPlate = groundBackground;
    tagPlate.setAlphaF(float(labelPlateOpacity));
    QHash<QString, const DrawnTraffic *> byId;
    for (const DrawnTraffic &d : drawn)
        byId.insert(d.ac->id, &d);
    // Only in the open radar: none drawn in the margins beside the panels.
    if (!tagArea.isEmpty())
        painter.setClipRect(tagArea, Qt::IntersectClip);
    for (const PlacedTag &tag : placeTags(t, size)) {
        const DrawnTraffic *d = byId.value(tag.id);
        if (!d)
            continue;
        const bool selected = selectedId && *selectedId == tag.id;
        const bool active = selected || (works && works(*d->ac)) || d->info->readyPush;
        const QColor symbol = symbols.value(tag.id, idleColor);
        const QPointF p = tag.at;
        const QPointF near(std::clamp(p.x(), tag.box.left(), tag.box.right()), std::clamp(p.y(), tag.box.top(), tag.box.bottom()));
        const double reach = std::hypot(near.x() - p.x(), near.y() - p.y());
        if (reach > 6) {
            painter.setPen(screenPen(active ? symbol : leaderDimColor, 1));
            painter.drawLine(p + (near - p) * (4.5 / reach), near);
        }
        // On the taxiway labels' plate: runway dashes and centre lines under a tag don't cross its text.
        painter.setPen(Qt::NoPen);
        painter.setBrush(tagPlate);
        painter.drawRoundedRect(tag.box, 3, 3);
        for (qsizetype i = 0; i < tag.lines; ++i) {
            const QPointF topLeft(tag.box.left() + kTagPad, tag.box.top() + kTagPad / 2 + kTagLine * double(i));
            if (i == 0) {
                painter.setPen(symbol);
                drawFromTopLeft(painter, faces().tagFirst, d->info->lines[i], topLeft);
            } else {
                painter.setPen(active ? tagTextColor : tagDimColor);
                drawFromTopLeft(painter, faces().tagOther, d->info->lines[i], topLeft);
            }
        }
    }
    painter.restore();
    return hits;
}

QList<QRectF> SurfaceFrame::designatorBoxes(const QTransform &t) const
{
    QList<QRectF> out;
    if (!surface)
        return out;
    const QFontMetricsF &m = faces().designator.metrics;
    const auto box = [&](const QString &text, QPointF centre) {
        const double w = m.horizontalAdvance(text) + 4;
        const double h = m.ascent() + m.descent() + 2;
        out.append(QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h));
    };
    // Where drawRunways puts them.
    for (const SurfaceGeometry::Runway &r : surface->runways) {
        const QPointF a = t.map(r.a), b = t.map(r.b);
        const QPointF d = b - a;
        const QPointF u = d / std::max(std::hypot(d.x(), d.y()), 1.0);
        if (!r.ends.isEmpty())
            box(r.ends.at(0), a - designatorGap * u);
        if (r.ends.size() >= 2)
            box(r.ends.at(1), b + designatorGap * u);
    }
    return out;
}

double SurfaceFrame::designatorReach(const SurfaceGeometry &surface)
{
    const QFontMetricsF &m = faces().designator.metrics;
    double reach = 0;
    for (const SurfaceGeometry::Runway &r : surface.runways)
        for (const QString &end : r.ends)
            reach = std::max(reach, designatorGap + std::max(m.horizontalAdvance(end), m.ascent() + m.descent()) / 2);
    return reach;
}
