#include "lobby/LobbySection.h"

QString lobbySectionRawValue(LobbySection section)
{
    switch (section) {
    case LobbySection::play: return QStringLiteral("play");
    case LobbySection::missions: return QStringLiteral("missions");
    case LobbySection::schedules: return QStringLiteral("schedules");
    case LobbySection::news: return QStringLiteral("news");
    case LobbySection::profile: return QStringLiteral("profile");
    case LobbySection::settings: return QStringLiteral("settings");
    }
    return {};
}

std::optional<LobbySection> lobbySectionFromRawValue(QStringView text)
{
    for (LobbySection section : allLobbySections) {
        if (text == lobbySectionRawValue(section))
            return section;
    }
    return std::nullopt;
}

QString lobbySectionTitle(LobbySection section)
{
    switch (section) {
    case LobbySection::play: return QStringLiteral("Play");
    case LobbySection::missions: return QStringLiteral("Missions");
    case LobbySection::schedules: return QStringLiteral("Schedules");
    case LobbySection::news: return QStringLiteral("News");
    case LobbySection::profile: return QStringLiteral("Profile & scores");
    case LobbySection::settings: return QStringLiteral("Settings");
    }
    return {};
}
