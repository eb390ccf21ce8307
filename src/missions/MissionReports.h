#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// How the mission screens file their reports. The feedback store belongs to the shell, which
// links this library, so the shell hands these in; the context of the running game is its.
struct MissionReports
{
    enum class Kind { debrief, leaving };

    // Files one report; true once it is saved.
    std::function<bool(Kind kind, std::optional<int> rating, const QString &message, const QStringList &reasons)> save;
    // Why the last save failed, when it did.
    std::function<std::optional<QString>()> problem;
};
