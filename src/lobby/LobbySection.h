#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The lobby's sections, in sidebar order.
enum class LobbySection { play, missions, schedules, news, profile, settings };

inline constexpr std::array<LobbySection, 6> allLobbySections{
    LobbySection::play, LobbySection::missions,
    LobbySection::schedules, LobbySection::news, LobbySection::profile, LobbySection::settings};

// "play", "missions", "schedules", "news", "profile", "settings".
QString lobbySectionRawValue(LobbySection section);
// Exactly one of the six raw values; anything else is no section.
std::optional<LobbySection> lobbySectionFromRawValue(QStringView text);
// "Play", "Missions", "Schedules", "News", "Profile & scores", "Settings".
QString lobbySectionTitle(LobbySection section);
