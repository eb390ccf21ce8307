#include "radar/ChartOverlayPainter.h"

#include "radar/ChartColor.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

QSizeF within(const ScopeText::Entry &e, QSizeF box)
{
    return {std::min(e.width, box.width()), std::min(e.height, box.height())};
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

QList<ChartOverlayPainter::Placement> ChartOverlayPainter::placeLabels(const QList<LabelRequest> &labels,
                                                                       QList<QRectF> &occupied)
{
    QList<Placement> out;
    out.reserve(labels.size());
    const auto free = [&occupied](const QRectF &r) {
        return std::none_of(occupied.cbegin(), occupied.cend(), [&r](const QRectF &o) { return overlaps(r, o); });
    };
    for (const LabelRequest &l : labels) {
        Placement p;
        const QRectF text(l.at.x() + 6, l.at.y() - l.text.height() / 2, l.text.width(), l.text.height());
        if (free(text)) {
            occupied.append(text);
            p.text = text;
            if (l.note) {
                const QRectF note(text.left(), text.bottom(), l.note->width(), l.note->height());
                if (free(note)) {
                    occupied.append(note);
                    p.note = note;
                }
            }
        }
        out.append(p);
    }
    return out;
}

QPen ChartOverlayPainter::linePen(const QColor &color, double width, const QList<double> &dash)
{
    QPen pen(color);
    const bool hairline = !(width > 0) || !std::isfinite(width);
    pen.setWidthF(hairline ? 0 : width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    const bool solid = dash.isEmpty() || std::any_of(dash.cbegin(), dash.cend(), [](double d) {
                           return !(d > 0) || !std::isfinite(d);
                       });
    if (!solid) {
        // The pen counts dashes in widths; a hairline draws them as one-point widths.
        const double unit = hairline ? 1 : width;
        QList<qreal> pattern;
        pattern.reserve(dash.size() * 2);
        for (double d : dash)
            pattern.append(d / unit);
        // An odd pattern repeats with on and off swapped.
        if (pattern.size() % 2 != 0)
            pattern.append(QList<qreal>(pattern));
        pen.setDashPattern(pattern);
        pen.setDashOffset(0);
    }
    return pen;
}

QString ChartOverlayPainter::labelText(const ChartOverlay::Label &label)
{
    return label.alt ? label.name + QStringLiteral(" (") + *label.alt + QLatin1Char(')') : label.name;
}

void ChartOverlayPainter::draw(QPainter &painter, const QTransform &transform, QList<QRectF> &occupied,
                               const QList<ChartOverlay> &overlays, const NMProjection &projection, double charts)
{
    if (overlays.isEmpty())
        return;
    m_text.beginFrame(painter.device());
    const auto view = [&](const QList<double> &latLon) { return transform.map(projection.point(latLon)); };

    // Every label's texts measured, then placed in overlay order: earlier labels win.
    std::vector<const ScopeText::Entry *> texts, notes;
    m_requests.clear();
    for (const ChartOverlay &o : overlays) {
        for (const ChartOverlay::Label &l : o.labels) {
            const ScopeText::Entry &t = m_text.get(
                labelText(l), l.strong ? ScopeText::Face::MonoMedium : ScopeText::Face::MonoRegular, kLabelSize, kLabelBox);
            const ScopeText::Entry *n = l.note ? &m_text.get(*l.note, ScopeText::Face::MonoRegular, kNoteSize, kNoteBox) : nullptr;
            texts.push_back(&t);
            notes.push_back(n);
            m_requests.append({view(l.at), within(t, kLabelBox), n ? std::optional(within(*n, kNoteBox)) : std::nullopt});
        }
    }
    m_placed = placeLabels(m_requests, occupied);

    const QPaintDevice *device = painter.device();
    const QRectF canvas = device ? QRectF(0, 0, device->width(), device->height()) : QRectF();
    const auto shown = [&canvas](const QRectF &r) { return canvas.isEmpty() || canvas.intersects(r); };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // The raster engine spends more on long antialiased lines than on anything else here (it
    // hands their spans to worker threads, slowly when the cores are busy); a still picture
    // lays them down from a layer drawn on its second frame.
    const bool raster = device && painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster
                        && painter.transform().isIdentity();
    LineKey key{overlays, transform, projection, raster ? QSize(device->width(), device->height()) : QSize(),
                raster ? device->devicePixelRatioF() : 0, charts};
    if (raster && key == m_lineKey && !key.size.isEmpty()) {
        if (m_layer.isNull()) {
            m_layer = QImage(key.size * key.ratio, QImage::Format_ARGB32_Premultiplied);
            m_layer.setDevicePixelRatio(key.ratio);
            m_layer.fill(Qt::transparent);
            QPainter layer(&m_layer);
            layer.setRenderHint(QPainter::Antialiasing);
            strokeLines(layer, transform, overlays, projection, charts);
        }
        m_lineKey.overlays = overlays; // equal, and now cheap to compare with the next frame's
        painter.setOpacity(1);
        painter.drawImage(QPointF(0, 0), m_layer);
    } else {
        m_lineKey = raster ? std::move(key) : LineKey{};
        m_layer = QImage();
        strokeLines(painter, transform, overlays, projection, charts);
    }

    qsizetype k = 0;
    for (const ChartOverlay &o : overlays) {
        const QColor color = chartColor(o.color);
        painter.setOpacity(charts);
        if (!o.labels.isEmpty()) {
            // Apex up, every marker drawn whether its text fits or not.
            QPainterPath markers;
            for (qsizetype i = 0; i < o.labels.size(); ++i) {
                const QPointF p = m_requests[k + i].at;
                markers.addPolygon(QPolygonF{{p.x(), p.y() - 4}, {p.x() + 3.6, p.y() + 2.8}, {p.x() - 3.6, p.y() + 2.8},
                                             {p.x(), p.y() - 4}});
            }
            painter.fillPath(markers, color);

            painter.setPen(color);
            for (qsizetype i = 0; i < o.labels.size(); ++i) {
                const Placement &p = m_placed[k + i];
                if (p.text && shown(*p.text))
                    m_text.draw(painter, p.text->topLeft(), *texts[size_t(k + i)]);
            }
            painter.setPen(withAlpha(color, kNoteOpacity));
            for (qsizetype i = 0; i < o.labels.size(); ++i) {
                const Placement &p = m_placed[k + i];
                if (p.note && shown(*p.note))
                    m_text.draw(painter, p.note->topLeft(), *notes[size_t(k + i)]);
            }
        }
        k += o.labels.size();

        if (o.title && !o.lines.isEmpty() && !o.lines.first().isEmpty()) {
            const QPointF q = view(o.lines.first().first());
            const ScopeText::Entry &t = m_text.get(*o.title, ScopeText::Face::LabelSemiBold, kTitleSize);
            // Above and right of the first point where that is clear of the tags, targets and
            // labels; else the first clear corner of the other three; else none.
            const double w = t.width, h = t.height;
            const QPointF corners[] = {{q.x() + 6, q.y() - 10 - h}, {q.x() + 6, q.y() + 10},
                                       {q.x() - 6 - w, q.y() - 10 - h}, {q.x() - 6 - w, q.y() + 10}};
            for (const QPointF &at : corners) {
                const QRectF box(at, QSizeF(w, h));
                if (std::none_of(occupied.cbegin(), occupied.cend(), [&box](const QRectF &r) { return overlaps(box, r); })) {
                    painter.setPen(color);
                    m_text.draw(painter, at, t);
                    break;
                }
            }
        }
    }
    painter.restore();
    m_text.endFrame();
}

void ChartOverlayPainter::strokeLines(QPainter &painter, const QTransform &transform, const QList<ChartOverlay> &overlays,
                                      const NMProjection &projection, double charts)
{
    painter.setOpacity(kLineOpacity * charts);
    painter.setBrush(Qt::NoBrush);
    for (const ChartOverlay &o : overlays) {
        // All polylines as one list of segments drawn in one call: the raster engine lays thick
        // segments down directly (and carries the dash pattern from one to the next), where
        // stroking a path outlines it first at many times the cost.
        m_segments.clear();
        for (const QList<QList<double>> &line : o.lines) {
            if (line.isEmpty())
                continue;
            QPointF from = transform.map(projection.point(line.first()));
            for (qsizetype i = 1; i < line.size(); ++i) {
                const QPointF to = transform.map(projection.point(line[i]));
                m_segments.append(QLineF(from, to));
                from = to;
            }
        }
        if (m_segments.isEmpty())
            continue;
        painter.setPen(linePen(chartColor(o.color), o.width, o.dash));
        painter.drawLines(m_segments.constData(), int(m_segments.size()));
    }
}

ScopeFrame::ChartOverlayDraw ChartOverlayPainter::hook(std::shared_ptr<ChartOverlayPainter> painter,
                                                       QList<ChartOverlay> overlays)
{
    if (!painter || overlays.isEmpty())
        return {};
    return [painter = std::move(painter), overlays = std::move(overlays)](QPainter &p, const QTransform &transform,
                                                                           QList<QRectF> &occupied, const ScopeFrame &frame) {
        painter->draw(p, transform, occupied, overlays, frame.map.projection, frame.style.charts);
    };
}
