#pragma once

#include "radar/CameraPicture.h"
#include "radar/ScopeFrame.h"
#include "radar/ScopeText.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <optional>
#include <vector>

class QPainter;

// Paints ScopeFrames. One renderer serves one view for its whole life: it keeps the static
// map picture (range rings, sectors, airspace, runways, map labels, focus dimming), painted
// anew when the canvas, the map, the player's sectors, the focus or the look changes and moved
// with the camera while it pans or zooms, and the laid-out texts of recent frames; everything
// else is painted anew in one pass per frame. Main thread only.
class ScopeRenderer
{
public:
    // Paints `frame` over a canvas of `size` points and returns the hit list: every target's
    // id and screen point, lowest priority first, the selected target last.
    QList<ScopeFrame::Hit> draw(const ScopeFrame &frame, QPainter &painter, QSizeF size);

    // A colour to fill the canvas with before the map (baked into the cached picture, so the
    // frame starts with one opaque copy); none draws over what the painter holds.
    void setBackground(std::optional<QColor> color)
    {
        m_background = color;
        m_map.setFill(color);
    }

    // The steps of draw(), each on its own (tests, and views that draw parts).
    static void drawRangeRings(QPainter &painter, const ScopeFrame &frame, const QTransform &transform);
    static void drawMapLayers(QPainter &painter, const ScopeFrame &frame, const QTransform &transform);
    void drawMapLabels(QPainter &painter, const ScopeFrame &frame, const QTransform &transform, const QRectF &cull);
    // Where drawMapLabels puts its texts (field codes and names, fix names) at the frame's scale;
    // the labels drawn over the map keep off them.
    QList<QRectF> mapLabelBoxes(const ScopeFrame &frame, const QTransform &transform, const QRectF &cull);
    void drawFocusDim(QPainter &painter, const ScopeFrame &frame, const QTransform &transform, QSizeF size);
    void drawTarget(QPainter &painter, const ScopeFrame &frame, const ScopeFrame::Target &target,
                    const QTransform &transform);
    void drawVector(QPainter &painter, const ScopeFrame::Vector &vector, const ScopeStyle &style);

    // The range rings' centre on the plane: the focus ring's, else the focus area's box
    // centre, else the centre of the player's sectors; none without any.
    static std::optional<QPointF> ringCentre(const ScopeFrame &frame);

    // What the last draw() decided (tests and hit testing read these).
    const QList<ScopeFrame::Target> &targets() const { return m_targets; }
    const QList<TagLayout::Request> &requests() const { return m_requests; }
    const QList<TagLayout::Box> &boxes() const { return m_boxes; }
    const QList<QRectF> &obstacles() const { return m_obstacles; }
    // The plates of the band names and the seat labels drawn in the last frame.
    const QList<QRectF> &sectorNames() const { return m_sectorNames; }
    // Tag rectangles actually drawn in the last frame, by aircraft id.
    const QHash<QString, QRectF> &drawnTags() const { return m_drawnTags; }
    // How often the static map picture was painted (a cache miss each).
    int mapBuilds() const { return m_map.builds(); }
    // How often a panning map picture was scrolled, painting only the strips it exposed.
    int mapScrolls() const { return m_map.scrolls(); }
    // The last frame held something that pulses (an offered or overdue hand-off, a conflict),
    // so the next one differs even when nothing moves.
    bool pulsing() const { return m_pulsing; }
    // The last frame showed the camera's move unfinished (the map picture moved, not painted
    // for it; the tags kept their slots through a zoom): the frames after it differ, by
    // themselves, until the view settles.
    bool settling() const { return m_tagsFollowed || !m_map.settled(); }

    ScopeText &text() { return m_text; }

private:
    // The focus dim layer over one rectangle of the view (device pixels).
    void drawFocusDimIn(QPainter &painter, const ScopeFrame &frame, const QTransform &transform, QSizeF size, QRect area);
    struct Measured
    {
        ScopeFrame::TagLines lines;
        ScopeFrame::Badges badges;
        QVarLengthArray<double, 4> lineWidth;
        QVarLengthArray<double, 4> lineHeight;
        QVarLengthArray<double, 4> lineAscent;
        // The laid-out texts of the runs, line after line, and of the badges: looked up once
        // when measuring, drawn from the same entries (valid until the frame ends).
        QVarLengthArray<const ScopeText::Entry *, 8> runs;
        QVarLengthArray<const ScopeText::Entry *, 2> badgeTexts;
        double badgeWidth = 0;
        QColor color;
    };
    // Everything the map picture shows but the camera and the canvas.
    struct StaticKey
    {
        const void *sectors = nullptr;
        const void *fixes = nullptr;
        qsizetype sectorCount = -1;
        double mapOpacity = 0;
        ScopeStyle::Palette palette = ScopeStyle::Palette::Cyan;
        QSet<QString> mySectors;
        bool rangeRings = false;
        bool focus = false;
        QPainterPath focusArea;
        std::optional<ScopeFocus::Ring> ring;
        std::optional<QColor> background;
        QList<SeatMarks::Volume> volumes;
        bool operator==(const StaticKey &o) const;
    };

    // One text of the map picture, laid out (valid until the text cache's frame ends).
    struct MapText
    {
        enum class Kind { Code, Name, Fix };
        const ScopeText::Entry *entry = nullptr;
        QPointF at; // top left
        Kind kind = Kind::Code;
        QRectF box() const { return {at, QSizeF(entry->width, entry->height)}; }
    };
    void layoutMapTexts(const ScopeFrame &frame, const QTransform &transform, const QRectF &cull, QList<MapText> &out);

    void paintStatic(QPainter &painter, const ScopeFrame &frame, const QTransform &transform, QSizeF size);
    void measure(const ScopeFrame &frame, const ScopeFrame::Target &t, Measured &m);
    void drawTag(QPainter &painter, const ScopeFrame::Target &target, const Measured &m, const QRectF &rect);

    // A trail dot (radius 1.2) in one colour, painted once: 300 trails of six dots are too
    // many ellipses to rasterise every frame.
    const QImage &trailDot(const QColor &color, double ratio);
    // A target symbol (a filled circle of `radius` points) whose centre sits `qx`, `qy`
    // quarters of a device pixel right of and below the picture's middle pixel corner.
    const QImage &symbolDot(const QColor &color, double radius, double ratio, int qx, int qy);

    ScopeText m_text;
    QHash<QRgb, QImage> m_dots;
    double m_dotRatio = 0;
    QHash<quint64, QImage> m_symbols;
    double m_symbolRatio = 0;
    std::optional<QColor> m_background;
    CameraPicture m_map;
    std::optional<double> m_lastScale; // the camera's scale in the last frame
    bool m_tagsFollowed = false;
    QImage m_dim;
    std::optional<StaticKey> m_staticKey;

    QList<ScopeFrame::Target> m_targets;
    std::vector<Measured> m_measured; // per target
    std::vector<int> m_requestOf;     // per target: its request, or -1
    QList<TagLayout::Request> m_requests;
    QList<TagLayout::Box> m_boxes;
    QList<QRectF> m_obstacles;
    QList<MapText> m_mapTexts; // scratch of layoutMapTexts
    QList<QRectF> m_mapTextBoxes;
    QList<QRectF> m_sectorNames;
    QHash<QString, QRectF> m_drawnTags;
    bool m_pulsing = false;
};
