#pragma once

#include "engine/Glide.h"
#include "protocol/AircraftState.h"
#include "protocol/MapGeometry.h"
#include "protocol/ScopeAlerts.h"
#include "protocol/SeatMarks.h"
#include "radar/HitBox.h"
#include "radar/ScopeCamera.h"
#include "radar/ScopeFocus.h"
#include "radar/ScopeStyle.h"
#include "radar/TagDensity.h"
#include "radar/TagLayout.h"
#include "radar/TagSlots.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <QVarLengthArray>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

// Everything one redraw of the radar scope needs, gathered into one value, and the decisions
// about the traffic: which aircraft become targets, their status, tag detail, order, colour
// and tag text. The scope screen fills one per tick; ScopeRenderer draws it. Nothing here
// needs a session: tests and benchmarks fill the fields themselves.
struct ScopeFrame
{
    // The drag vector the player is drawing (screen points).
    struct Vector
    {
        QPointF from;
        QPointF to;
        QString label;
    };

    struct Status
    {
        bool selected = false;
        bool conflictNow = false;
        bool conflictSoon = false;
        bool msaw = false;
        std::optional<QString> offeredFrom;  // a neighbour offers it to the player: their name
        std::optional<QString> pointOutFrom; // a neighbour points it out: their name
        std::optional<double> inboundNm;     // enters one of the player's sectors next
        std::optional<QString> handoff;      // the player's hand-off: receiving sector's code
        std::optional<QString> pointedOutTo; // the player pointed it out: that sector's code
        bool checkedIn = false;

        bool alerting() const { return conflictNow || conflictSoon || msaw; }
        // Flags that make another sector's aircraft matter to the player.
        bool flagged() const
        {
            return selected || alerting() || offeredFrom || pointOutFrom || inboundNm;
        }
    };

    struct Target
    {
        const AircraftState *ac = nullptr; // into the frame's `aircraft`; lives as long as the frame
        QPointF at;                        // screen
        QPointF nm;                        // NM plane
        bool mine = false;
        bool finishing = false;
        Status status;
        TagDetail detail = TagDetail::Full;
        int index = 0;                     // position in `aircraft`
        int priority = 6;                  // 0 selected … 6 everything else
    };

    struct Badge
    {
        QString text;
        QColor color;
        double fill = 0;
        bool outlined = false;
    };

    // One styled piece of a tag line, in a JetBrains Mono face.
    struct TextRun
    {
        QString text;
        double size = 9.5;
        bool medium = false; // "JetBrainsMono-Medium" (any heavier weight) else Regular
        QColor color;
    };
    struct TagLine
    {
        QVarLengthArray<TextRun, 4> runs;
    };
    using TagLines = QVarLengthArray<TagLine, 4>;
    using Badges = QVarLengthArray<Badge, 2>;

    // The same hit the ground radar gives, so the screen tests both alike.
    using Hit = HitBox::Hit;

    // The charts panel's overlay drawing: base painter, plane → screen transform, the obstacle
    // list (read and appended) and the frame. Supplied by the panel with its ticked overlays.
    using ChartOverlayDraw = std::function<void(QPainter &, const QTransform &, QList<QRectF> &, const ScopeFrame &)>;

    MapGeometry map;
    ScopeCamera camera;
    std::optional<ScopeCamera> glideTo;   // where a running camera glide is heading; none: no glide
    QList<AircraftState> aircraft;        // the session's order
    Glide::Trails trails;                 // oldest point first
    QSet<QString> mySectors;
    bool vfrTraffic = true;
    std::optional<QString> selectedId;
    std::function<LatLon(const AircraftState &)> shown; // where to draw it; none: its snapshot position
    std::optional<ScopeFocus> focus;      // only while the focus view is on
    TagDensity density = TagDensity::Focus;
    qint64 ptlMin = 2;                    // below 1: no predicted track lines
    bool rangeRings = true;
    ScopeAlerts alerts;
    SeatMarks seatMarks;
    QSet<QString> checkedIn;              // callsigns
    std::function<QString(const QString &)> ownerName; // sector id → position name shown
    std::function<QString(const QString &)> codeOf;    // sector id → short facility code
    std::shared_ptr<TagSlots> tagSlots = std::make_shared<TagSlots>();
    double now = 0;                       // seconds; only its progress matters (pulses)
    std::optional<Vector> vector;
    std::optional<QString> hoveredId;
    ScopeStyle style;
    ChartOverlayDraw drawChartOverlays;   // none: no chart overlays
    // View rectangles the controls over the radar take (the radar tools, the panels): the
    // map's labels keep out of them.
    QList<QRectF> keepClear;
    // Where the data tags go: the part of the canvas no control covers; empty: the whole canvas.
    QRectF tagArea;

    // Plane → canvas for a canvas of `size`, north up.
    static QTransform frameTransform(const ScopeCamera &camera, QSizeF size) { return camera.transform(size); }
    // The canvas grown 80 points left and right and 40 top and bottom.
    static QRectF cullRect(QSizeF size) { return {-80, -40, size.width() + 160, size.height() + 80}; }

    // The aircraft drawn on the radar, sorted by targetOrder (stable), into `out`.
    void makeTargets(const QTransform &transform, const QRectF &cull, QList<Target> &out) const;
    QList<Target> makeTargets(const QTransform &transform, const QRectF &cull) const;
    // Lower priority first; equal priorities keep the order of `aircraft`.
    static bool targetOrder(const Target &a, const Target &b)
    {
        return a.priority != b.priority ? a.priority < b.priority : a.index < b.index;
    }

    // In one of the player's sectors, and IFR unless the seat works VFR traffic too.
    bool owned(const AircraftState &ac) const;
    // Inside the focus area: within the ring's reach (when there is a ring) and in the area or
    // its margin. True without a focus.
    bool inFocus(QPointF nm) const;

    // Not own, no alert, not selected, not offered, pointed out or inbound (finishing aside).
    static bool plain(const Target &t) { return !t.mine && !t.status.flagged(); }
    // Drawn at the style's `mine` brightness.
    static bool bright(const Target &t) { return t.mine || t.finishing || t.status.flagged(); }
    // Gets a predicted track line (when ptlMin allows).
    static bool predicted(const Target &t)
    {
        return t.mine || t.finishing || t.status.selected || t.status.alerting();
    }

    QColor targetColor(const Target &t) const;
    // Base size of the tag's text: 11 for own or flagged targets, else 9.5.
    static double tagFontSize(const Target &t);
    void tagLines(const Target &t, TagLines &out) const;
    TagLines tagLines(const Target &t) const;
    // "085↑120 25": altitude in hundreds, the assigned altitude when it differs by more than
    // 150 ft, the indicated speed in tens of knots.
    static QString dataLine(const AircraftState &ac);
    Badges badges(const Target &t) const;

    // The plane point of [lat, lon] with the map's projection.
    QPointF planePoint(const LatLon &p) const { return map.projection.point(p.lat, p.lon); }
    // The predicted position after ptlMin minutes (plane).
    QPointF predictedPoint(const Target &t) const;

    QString ownerNameOf(const QString &sectorId) const { return ownerName ? ownerName(sectorId) : sectorId; }
    QString codeOfSector(const QString &sectorId) const { return codeOf ? codeOf(sectorId) : sectorId; }
};
