/*
 * Both moves return a changed copy of the camera; view y grows downwards and plane y upwards, so
 * the two axes take opposite signs.
 */
#include "scope/CameraMoves.h"

ScopeCamera CameraMoves::zoomed(const ScopeCamera &camera, double factor, QPointF anchor, QSizeF size)
{
    ScopeCamera out = camera;
    const double s = camera.scale;
    const double s2 = camera.clampedScale(s * factor);
    const QPointF o = anchor - QPointF(size.width() / 2, size.height() / 2);
    // At scale 1 zoomed to 2, an anchor 100 points right of the middle moves the centre by 100 -
    // 50 = 50.
    out.center = QPointF(camera.center.x() + o.x() / s - o.x() / s2, camera.center.y() - o.y() / s + o.y() / s2);
    out.scale = s2;
    return out;
}

ScopeCamera CameraMoves::panned(const ScopeCamera &camera, QPointF delta)
{
    ScopeCamera out = camera;
    out.center += QPointF(-delta.x() / camera.scale, delta.y() / camera.scale);
    return out;
}
