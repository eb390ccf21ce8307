#pragma once

#include "protocol/OpenPosition.h"
#include "protocol/SectorInfo.h"
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <expected>

// Every sector and every position that can be taken.
struct SectorState
{
    QList<SectorInfo> sectors;
    QList<OpenPosition> positions;

    // Fails only when the value is not a JSON object; every field falls back to its default.
    static std::expected<SectorState, QString> fromJson(const QJsonValue &value);
    static SectorState fromObject(const QJsonObject &o);
};
