#pragma once

#include <QPointF>
#include <QSizeF>
#include <QTransform>

// Which part of the NM plane a view shows, north up: the plane point `center` sits at the
// middle of the view and one nautical mile is `scale` points. Never persisted.
struct ScopeCamera
{
    QPointF center{0, 0};
    double scale = 4;
    double maxScale = 80;

    static constexpr double kMinScale = 0.6;

    // Plane → view for a view of `size` points. Paths built on the plane are drawn through
    // this transform (with cosmetic pens), so nothing is re-projected per frame.
    QTransform transform(QSizeF size) const
    {
        return QTransform(scale, 0, 0, -scale, size.width() / 2 - scale * center.x(),
                          size.height() / 2 + scale * center.y());
    }
    QPointF toView(QPointF plane, QSizeF size) const
    {
        return {size.width() / 2 + (plane.x() - center.x()) * scale,
                size.height() / 2 - (plane.y() - center.y()) * scale};
    }
    QPointF toPlane(QPointF view, QSizeF size) const
    {
        return {center.x() + (view.x() - size.width() / 2) / scale,
                center.y() - (view.y() - size.height() / 2) / scale};
    }
    // `scale` held within 0.6 … maxScale, as pans and zooms keep it.
    double clampedScale(double s) const { return s < kMinScale ? kMinScale : (s > maxScale ? maxScale : s); }

    friend bool operator==(const ScopeCamera &, const ScopeCamera &) = default;
};
