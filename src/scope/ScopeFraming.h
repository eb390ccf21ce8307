#pragma once

#include "protocol/MapGeometry.h"
#include "protocol/SeatKind.h"
#include "protocol/SurfaceGeometry.h"
#include "radar/ScopeCamera.h"
#include "radar/ScopeFocus.h"

#include <QRectF>
#include <QSizeF>
#include <QStringList>

#include <optional>

// Fitting the camera to the player's airspace: the radar picture to the held sectors (or the
// focus area), the ground picture to the airfield's layout, inside the part of the view the
// layout leaves open for the work (ScopeLayout::Placed::work).
struct ScopeFraming
{
    struct Input
    {
        std::optional<SeatKind> seat;          // ground or tower seat; none on radar seats
        std::optional<QRectF> surfaceBounds;   // the ground layout's bounds; none without one
        QStringList mySectorIds;
        bool focusView = true;
        std::optional<ScopeFocus> focus;       // the focus area when the focus view is on
        QSizeF size;
        QRectF rest;                           // the open radar the radar picture is fitted in
        QRectF work;                           // the open radar the seat's work is framed in
        QList<QPointF> workPoints;             // plane points kept inside `work` (the field framed first)
    };

    static constexpr double radarFactor = 0.85;
    static constexpr double surfaceFactor = 0.95;
    static constexpr double minTarget = 200;
    static constexpr double surfaceMargin = 24; // the runway names stand past the layout's ends

    // The camera fitted for `in`, starting from `camera` (its maxScale set for the seat);
    // the same camera (with that maxScale) when there is nothing to fit.
    static ScopeCamera frame(const MapGeometry &map, const ScopeCamera &camera, const Input &in);

    // The plane rectangle the radar fit shows, before it is fitted.
    static QRectF radarArea(const MapGeometry &map, const Input &in);
    // The view rectangle a fit aims at (the rest area on a radar seat, the work area on the
    // ground), never smaller than minTarget.
    static QRectF radarTarget(const Input &in);
    static QRectF surfaceTarget(const Input &in);
    // The camera moved only as far as `points` need to lie in `rect`: zoomed out only as far as
    // they need, then moved by each edge they cross, no further.
    static ScopeCamera bringInside(const ScopeCamera &camera, const QList<QPointF> &points, const QRectF &rect,
                                   QSizeF size);
    // Points along the finals of the runways landed on (`landing`, as the arrivals name them):
    // each threshold and the point `nm` out on its extended centreline.
    static QList<QPointF> finals(const SurfaceGeometry &surface, const QStringList &landing, double nm);
    // Fits `area` into `target` with `factor`; the camera unchanged when either is empty.
    static ScopeCamera fit(const ScopeCamera &camera, const QRectF &area, const QRectF &target, double factor,
                           QSizeF size);
};
