#pragma once

#include "protocol/MapGeometry.h"
#include "radar/ScopeCamera.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

// A vector dragged from one of the player's aircraft: its label on the scope and the typed
// instruction it becomes ("HDG 350" / "h350", "DIRECT SLI" / "dSLI").
struct DragVector
{
    struct Label
    {
        QString label;
        QString text;
        friend bool operator==(const Label &, const Label &) = default;
    };

    static constexpr double sendLength = 30;     // a vector is sent only when longer
    static constexpr double snapScale = 2.5;     // points per NM from which fixes snap
    static constexpr double snapRadius = 22;     // the end snaps to a fix nearer than this
    static constexpr double headingStep = 5;

    // Without a map, both texts empty.
    static Label label(const MapGeometry *map, const ScopeCamera &camera, QPointF from, QPointF to, QSizeF size);
    // The magnetic heading (5° steps, 360 for north) for a true bearing and variation east.
    static int heading(double trueBearing, double variationEast);
    static bool longEnough(QPointF from, QPointF to);
};
