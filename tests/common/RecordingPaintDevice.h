/*
 * Keeps shapes and texts as PaintOps in a list held by the device's engine. A QPainter opened on
 * the device gets that engine from paintEngine() and sends it state changes through updateState()
 * and shapes through the draw methods. Each op joins a shape with the last state received, and ops
 * stand in painting order. The list carries on from one painter to the next until clear() empties
 * it.
 */
#pragma once

// A paint device that records what a QPainter asked of it, with the painter state at the time:
// tests read which texts, strokes and fills a drawing made instead of probing pixels.
//
//   RecordingPaintDevice device(QSize(800, 600));
//   { QPainter p(&device); frame.draw(p, device.size()); }
//   for (const auto &op : device.ops()) if (op.kind == PaintOp::Text) ...

#include <QBrush>
#include <QFont>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QSize>
#include <QTextItem>
#include <QTransform>

#include <memory>

// Only the shape fields that belong to `kind` are filled; an ellipse is its bounding box in
// `rects`. Coordinates are those from before `transform`: a text at (10, 20) under a translation
// of (100, 0) keeps `at` as (10, 20) and lands at (110, 20).
struct PaintOp
{
    enum Kind { Path, Polygon, Text, Lines, Rects, Ellipse };
    Kind kind = Path;
    QPen pen;
    QBrush brush;
    QTransform transform;
    qreal opacity = 1;
    QFont font;
    QPainterPath path;
    QPolygonF polygon;
    QList<QLineF> lines;
    QList<QRectF> rects;
    QString text;
    QPointF at; // a text's baseline origin

    // Stroked: the pen draws; filled: the brush does.
    bool stroked() const { return pen.style() != Qt::NoPen; }
    bool filled() const { return brush.style() != Qt::NoBrush; }
};

class RecordingPaintEngine : public QPaintEngine
{
public:
    // Claiming all features keeps QPainter from emulating them, which could turn a call into other
    // shapes or transform its coordinates beforehand.
    RecordingPaintEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    QList<PaintOp> ops;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState &state) override
    {
        const auto dirty = state.state();
        if (dirty & DirtyPen)
            m_pen = state.pen();
        if (dirty & DirtyBrush)
            m_brush = state.brush();
        if (dirty & DirtyTransform)
            m_transform = state.transform();
        if (dirty & DirtyOpacity)
            m_opacity = state.opacity();
        if (dirty & DirtyFont)
            m_font = state.font();
    }

    void drawPath(const QPainterPath &path) override
    {
        PaintOp op = current(PaintOp::Path);
        op.path = path;
        ops.append(op);
    }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        PaintOp op = current(PaintOp::Polygon);
        op.polygon = QPolygonF(QList<QPointF>(points, points + count));
        // A polyline is not filled, yet the painter's brush may still be set; without this,
        // filled() would be true for it.
        if (mode == PolylineMode)
            op.brush = Qt::NoBrush;
        ops.append(op);
    }
    void drawLines(const QLineF *lines, int count) override
    {
        PaintOp op = current(PaintOp::Lines);
        op.lines = QList<QLineF>(lines, lines + count);
        ops.append(op);
    }
    void drawRects(const QRectF *rects, int count) override
    {
        PaintOp op = current(PaintOp::Rects);
        op.rects = QList<QRectF>(rects, rects + count);
        ops.append(op);
    }
    void drawEllipse(const QRectF &r) override
    {
        PaintOp op = current(PaintOp::Ellipse);
        op.rects = {r};
        ops.append(op);
    }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        PaintOp op = current(PaintOp::Text);
        op.text = item.text();
        op.at = p;
        // The item's own font replaces the painter's, which current() filled in.
        op.font = item.font();
        ops.append(op);
    }
    // Pure virtual in QPaintEngine, so it needs a body; a pixmap leaves no op.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}

private:
    PaintOp current(PaintOp::Kind kind) const
    {
        PaintOp op;
        op.kind = kind;
        op.pen = m_pen;
        op.brush = m_brush;
        op.transform = m_transform;
        op.opacity = m_opacity;
        op.font = m_font;
        return op;
    }

    QPen m_pen;
    QBrush m_brush;
    QTransform m_transform;
    qreal m_opacity = 1;
    QFont m_font;
};

class RecordingPaintDevice : public QPaintDevice
{
public:
    explicit RecordingPaintDevice(QSize size)
        : m_size(size)
    {
    }
    ~RecordingPaintDevice() override = default;

    QSize size() const { return m_size; }
    // A live reference, not a copy: later drawing and clear() change it, and it ends with the
    // device.
    const QList<PaintOp> &ops() const { return m_engine->ops; }
    void clear() { m_engine->ops.clear(); }

    QPaintEngine *paintEngine() const override { return m_engine.get(); }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        // At 96 dots per inch of 25.4 mm, a pixel is 254/960 mm. Multiplying first keeps the
        // integer division from giving 0: 800 pixels make 203200 / 960 = 211 mm, rounded down.
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
    // Owned here and only borrowed by a painter, which must therefore end before the device goes.
    std::unique_ptr<RecordingPaintEngine> m_engine = std::make_unique<RecordingPaintEngine>();
};
