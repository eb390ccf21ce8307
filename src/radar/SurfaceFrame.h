#pragma once

#include "engine/Glide.h"
#include "protocol/AircraftState.h"
#include "protocol/NMProjection.h"
#include "protocol/SurfaceFrameInfo.h"
#include "protocol/SurfaceGeometry.h"
#include "radar/HitBox.h"
#include "radar/TagSlots.h"
#include "radar/ScopeCamera.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class EngineSession;
class QPaintDevice;
class QPainter;

// One redraw of the ground radar: the airport layout, runway states, the taxi route and the
// aircraft on and near the surface. Built anew for every frame; drawing reads only the value
// and asks nobody; it keeps only a picture of each view's layout for the next frames.
struct SurfaceFrame
{
    std::shared_ptr<const SurfaceGeometry> surface; // none: only the background and the aircraft
    NMProjection projection;
    ScopeCamera camera; // only center and scale are read
    std::optional<ScopeCamera> glideTo; // where a running camera glide is heading; none: no glide
    QList<AircraftState> aircraft;
    SurfaceFrameInfo info;
    std::optional<QString> selectedId;
    std::function<bool(const AircraftState &)> works; // the player works it; none: nobody's
    std::function<LatLon(const AircraftState &)> shown; // where to draw it; none: its snapshot position
    QList<double> preview;                               // lat, lon, … of the taxi-route preview
    // The tag slots remembered between frames (the scope screen's); none: placed afresh.
    std::shared_ptr<TagSlots> tagSlots;
    // Where the tags go: the part of the canvas no control covers; empty: the whole canvas.
    QRectF tagArea;

    static constexpr double feetPerNm = 6076.0;
    static constexpr double cullMargin = 80; // points beyond the view before an aircraft is skipped

    // Half-lengths of the aircraft symbol, nose up, y down; closes back to the first point.
    static constexpr std::array<QPointF, 16> aircraftOutline{{
        {0, -1}, {0.14, -0.55}, {0.95, 0.05}, {0.95, 0.22}, {0.14, 0.05}, {0.12, 0.62}, {0.42, 0.85}, {0.42, 0.98},
        {0, 0.9}, {-0.42, 0.98}, {-0.42, 0.85}, {-0.12, 0.62}, {-0.14, 0.05}, {-0.95, 0.22}, {-0.95, 0.05}, {-0.14, -0.55},
    }};

    // Zoom thresholds, by the camera scale in points per nautical mile.
    static double pointsPerFoot(double scale) { return scale / feetPerNm; }
    static bool showsCentreLines(double scale) { return 75 * pointsPerFoot(scale) > 6; }
    static bool showsMinorLabels(double scale) { return 75 * pointsPerFoot(scale) > 4; }
    static bool showsSpots(double scale) { return scale >= 900; }
    static bool showsStandNames(double scale) { return scale > 2500; }
    // How far, in points, the runway designators reach beyond the runway ends at any scale; a
    // fit that keeps this much free around the layout's bounds shows them whole.
    static double designatorReach(const SurfaceGeometry &surface);

    // A taxiway label that won its place: its plate on screen.
    struct PlacedLabel
    {
        qsizetype index; // into the layout's labels
        QRectF box;
    };
    // A data tag that won its place: its box on screen and how many of its lines show (all,
    // or only the callsign where the whole tag found no free place).
    struct PlacedTag
    {
        QString id;
        QPointF at;      // the symbol
        QRectF box;
        qsizetype lines = 0;
    };
    // The route to draw: screen points from the start, its kind, or none.
    struct Route
    {
        bool isPreview = false;
        QList<QPointF> points; // the start, then every whole pair
    };

    // The frame of the session's ground picture at display time `now` (the session's wall
    // clock): its layout, map projection, aircraft glided to `now`, ground frame info and taxi
    // preview. None until the session has both its map and a layout.
    static std::optional<SurfaceFrame> forSession(const EngineSession &session, const ScopeCamera &camera,
                                                  const std::optional<QString> &selectedId, double now);

    // Paints the whole canvas of `size` points and returns where each aircraft was drawn, in
    // drawing order (the selected one last).
    QList<HitBox::Hit> draw(QPainter &painter, QSizeF size) const;

    // How often this thread painted a view's layout picture anew (a cache miss each).
    static int layoutPictureBuilds();
    // Whether the last frame drawn onto `view` on this thread showed a layout picture painted
    // for its camera, not one moved with it; true for a view not drawn.
    static bool settledOn(const QPaintDevice *view);

    // The layers, each given the plane → view transform.
    void drawTaxiSurfaces(QPainter &painter, const QTransform &t) const;
    void drawRunways(QPainter &painter, const QTransform &t) const;
    void drawHoldBarsAndSpots(QPainter &painter, const QTransform &t) const;
    void drawLabels(QPainter &painter, const QTransform &t) const;
    QList<HitBox::Hit> drawAircraft(QPainter &painter, const QTransform &t, QSizeF size) const;

    // The label de-overlap: spine labels first, then primary ones, layout order among equals;
    // a label whose estimated plate meets one already placed is left out.
    QList<PlacedLabel> placeLabels(const QTransform &t) const;
    // The tags of this frame, placed by the scope's tag layout: the selected aircraft's first,
    // then those of the aircraft the player works, then the rest, clear of the runway names
    // where there is room. No two overlap: a tag that finds no free place, near or further
    // out, shows its callsign only, and one whose callsign finds none is left out.
    QList<PlacedTag> placeTags(const QTransform &t, QSizeF size) const;
    // Where the runway designators stand, each with a point of margin.
    QList<QRectF> designatorBoxes(const QTransform &t) const;
    // The taxi route of this frame: the preview when it holds two positions, else the
    // selected aircraft's path from the core.
    std::optional<Route> route(const QTransform &t) const;
    // The first aircraft with the selected id.
    const AircraftState *selectedAircraft() const;

private:
    QPointF toView(const QTransform &t, double lat, double lon) const { return t.map(projection.point(lat, lon)); }
    void drawRoute(QPainter &painter, const QTransform &t) const;
    void drawStandNames(QPainter &painter, const QTransform &t) const;
};
