/*
 * Turns scroll deltas into a zoom multiplier; one 120-unit wheel step gives e^0.08, about 1.083.
 */
#include "radar/ScrollWheelZoom.h"

#include <QWheelEvent>

#include <cmath>

double ScrollWheelZoom::factor(QPoint pixelDelta, QPoint angleDelta)
{
    // Any non-zero pixel delta, even a purely sideways one, takes precedence over the angle.
    const double delta = !pixelDelta.isNull() ? pixelDelta.y() * perPixel : angleDelta.y() / 120.0 * perLine;
    return std::exp(delta);
}

double ScrollWheelZoom::factor(const QWheelEvent &event)
{
    return factor(event.pixelDelta(), event.angleDelta());
}
