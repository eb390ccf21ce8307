#pragma once

#include "protocol/Mission.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <expected>
#include <optional>

// The engine's training missions, the answer of the core's "missions". One bad mission fails
// the whole catalogue.
struct MissionCatalog
{
    QList<Mission> missions;
    QMap<QString, QString> mistakeLabels;

    bool operator==(const MissionCatalog &) const = default;

    // The label of a mistake or log kind; a key without one reads with its "_" as spaces.
    QString labelFor(const QString &key) const;

    static std::expected<MissionCatalog, QString> decode(const QByteArray &json);
};

// The first mission with the id, or nothing.
std::optional<Mission> missionWithId(const QString &id, const QList<Mission> &missions);
