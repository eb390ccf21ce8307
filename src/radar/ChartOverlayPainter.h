#pragma once

#include "protocol/ChartOverlay.h"
#include "protocol/NMProjection.h"
#include "radar/ScopeFrame.h"
#include "radar/ScopeText.h"

#include <QImage>
#include <QLineF>
#include <QList>
#include <QPen>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <memory>
#include <optional>

class QColor;
class QPainter;

// Draws the ticked charts over the radar: one stroke of all its polylines per overlay, a marker at every
// labelled point, and the labels with their notes kept off the targets, the data tags and each
// other. Keeps the measured texts between frames; one per scope (main thread only).
class ChartOverlayPainter
{
public:
    // One label to place: its point in view coordinates, the size of its text and, when it has
    // one, of its note.
    struct LabelRequest
    {
        QPointF at;
        QSizeF text;
        std::optional<QSizeF> note;
    };
    // Where a label's text and note went; none where they would have covered something.
    struct Placement
    {
        std::optional<QRectF> text;
        std::optional<QRectF> note;
        friend bool operator==(const Placement &, const Placement &) = default;
    };

    static constexpr double kLabelSize = 10.5;
    static constexpr double kNoteSize = 9.5;
    static constexpr double kTitleSize = 11;
    static constexpr QSizeF kLabelBox{300, 30};
    static constexpr QSizeF kNoteBox{200, 30};
    static constexpr double kLineOpacity = 0.85; // of the charts brightness
    static constexpr double kNoteOpacity = 0.75;

    // Places the labels in order: a text goes 6 points right of its point, centred on it
    // vertically, unless it would overlap a rectangle of `occupied`; a note goes right under a
    // placed text when that space is free. Every placed rectangle is appended to `occupied`, so
    // earlier labels win. Rectangles that only touch do not overlap.
    static QList<Placement> placeLabels(const QList<LabelRequest> &labels, QList<QRectF> &occupied);
    // A shared area, not just a shared edge.
    static bool overlaps(const QRectF &a, const QRectF &b)
    {
        return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
    }

    // The stroke of an overlay: `width` points (a hairline when 0 or less), butt caps, miter
    // joins, and `dash` in points (solid when empty or when any entry is 0 or less).
    static QPen linePen(const QColor &color, double width, const QList<double> &dash);
    // The label's text: the name, then " (alt)" when it has one.
    static QString labelText(const ChartOverlay::Label &label);

    // Draws `overlays` (points projected with `projection`, then `transform` to the view) at
    // the brightness `charts`, appending every label and note rectangle written to `occupied`.
    // The lines of every overlay go down first, its markers, labels and title over them; the
    // title stands at a corner of its first point clear of `occupied`, or is left out. On a
    // raster device, lines unchanged since the previous frame come from a layer drawn once.
    void draw(QPainter &painter, const QTransform &transform, QList<QRectF> &occupied,
              const QList<ChartOverlay> &overlays, const NMProjection &projection, double charts);

    // The radar frame's hook drawing `overlays` with `painter` (which keeps its measured texts
    // from frame to frame); none when there is nothing to draw.
    static ScopeFrame::ChartOverlayDraw hook(std::shared_ptr<ChartOverlayPainter> painter, QList<ChartOverlay> overlays);

private:
    // What the lines of a frame depend on; a second frame with the same draws them from a layer.
    struct LineKey
    {
        QList<ChartOverlay> overlays;
        QTransform transform;
        NMProjection projection;
        QSize size;
        qreal ratio = 0;
        double charts = -1;
        bool operator==(const LineKey &) const = default;
    };
    void strokeLines(QPainter &painter, const QTransform &transform, const QList<ChartOverlay> &overlays,
                     const NMProjection &projection, double charts);

    ScopeText m_text;
    LineKey m_lineKey;
    QImage m_layer; // the lines of m_lineKey, once a second frame asked for them
    QList<LabelRequest> m_requests;
    QList<Placement> m_placed;
    QList<QLineF> m_segments;
};
