#pragma once

#include "scope/SidePanel.h"

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ScopeSettings;

// What one scope window lends its menu: its selection, the order of its traffic list, its
// camera moves, settings, traffic list and side panel. A member left empty reads as nothing
// (no selection, no traffic, closed panels) and does nothing when asked to act.
struct ScopeMenuHost
{
    std::function<std::optional<QString>()> selectedId;
    std::function<void(const std::optional<QString> &id)> setSelectedId;
    // Aircraft ids of the player's traffic, in the order the traffic list shows them.
    std::function<QStringList()> trafficIds;
    // Multiplies the camera scale by the factor about the middle of the view (clamped, animated).
    std::function<void(double factor)> zoomBy;
    // Frames the player's airspace for the view as it is now (with the side panel's inset).
    std::function<void()> frameAirspace;
    ScopeSettings *settings = nullptr;
    // The stored traffic-list state; none when the player never chose one.
    std::function<std::optional<bool>()> showTraffic;
    std::function<void(bool open)> setShowTraffic;
    std::function<QSizeF()> viewSize;
    std::function<std::optional<SidePanel>()> side;
    std::function<void(std::optional<SidePanel> panel)> setSide;
};
