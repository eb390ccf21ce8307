#pragma once

#include <QList>
#include <QPointF>
#include <QString>

#include <cmath>
#include <optional>

// Where the last frame drew each aircraft, for clicks, drags and hovering. A draw replaces
// `hits` wholesale; nothing observes it.
struct HitBox
{
    struct Hit
    {
        QString id;
        QPointF at; // view coordinates
        friend bool operator==(const Hit &, const Hit &) = default;
    };

    QList<Hit> hits; // drawing order

    // The id of the nearest hit strictly closer than `radius` to `p`; of equal distances the
    // one drawn first.
    std::optional<QString> hitTest(QPointF p, double radius) const
    {
        const Hit *best = nullptr;
        double bestDistance = radius;
        for (const Hit &h : hits) {
            const double d = std::hypot(h.at.x() - p.x(), h.at.y() - p.y());
            if (d < bestDistance) {
                best = &h;
                bestDistance = d;
            }
        }
        return best ? std::optional<QString>(best->id) : std::nullopt;
    }
};
