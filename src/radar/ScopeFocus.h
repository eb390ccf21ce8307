#pragma once

#include "protocol/FocusRingInfo.h"
#include "protocol/MapGeometry.h"

#include <QPainterPath>
#include <QPointF>
#include <QSet>
#include <QString>

#include <optional>

// The focus area on the NM plane: the player's sectors, a band 10 NM either side of their
// edges, and the ring the core proposes. The scope dims what lies outside while the focus
// view is on.
struct ScopeFocus
{
    struct Ring
    {
        QPointF center;
        double radius = 0; // NM
    };

    QPainterPath area;   // the sectors' outlines added together (winding fill)
    QPainterPath margin; // `area` stroked 20 NM wide, round caps and joins
    std::optional<Ring> ring;

    static constexpr double kMarginWidthNm = 20;

    // None when no map sector with an outline matches `ids`, whatever the ring.
    static std::optional<ScopeFocus> build(const MapGeometry &map, const QSet<QString> &ids,
                                           const std::optional<FocusRingInfo> &ring);
};
