#pragma once

#include "radar/ScopeCamera.h"

#include <QPointF>
#include <QSizeF>

// Pans and zooms of a north-up camera, keeping the plane under the pointer.
struct CameraMoves
{
    // Scale times `factor`, held within 0.6 … maxScale, with the plane point under `anchor`
    // (view points) staying under it.
    static ScopeCamera zoomed(const ScopeCamera &camera, double factor, QPointF anchor, QSizeF size);
    // Moves the picture by `delta` view points (the plane follows the pointer).
    static ScopeCamera panned(const ScopeCamera &camera, QPointF delta);
};
