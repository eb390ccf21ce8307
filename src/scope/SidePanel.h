#pragma once

#include <QString>

#include <optional>

// The scope's side panels, with their stored names.
enum class SidePanel { radio, messages, charts, display };

struct SidePanels
{
    static QString rawValue(SidePanel panel);
    // None for any other text.
    static std::optional<SidePanel> fromRaw(const QString &raw);
};
