#pragma once

#include "protocol/AircraftState.h"
#include "protocol/AirportWeather.h"
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <expected>

// The world at one instant.
struct WorldSnapshot
{
    double worldTimeSec = 0.0;
    QList<AircraftState> aircraft;
    QList<AirportWeather> airports;

    // Fails only when the value is not a JSON object; every field falls back to its default.
    // Either way the result is bounded (see bound()).
    static std::expected<WorldSnapshot, QString> fromJson(const QJsonValue &value);
    static WorldSnapshot fromObject(const QJsonObject &o);

    // What one snapshot may hold, whatever an engine sends: the frame loop, the lists and the
    // core queries all run over every aircraft, so none of them may be unbounded.
    static constexpr qsizetype kMaxAircraft = 5000;
    static constexpr qsizetype kMaxTextLength = 256;

    // One aircraft per id (the last one sent wins, in its place; records without an id all
    // stay), at most kMaxAircraft of them, aircraft texts cut to kMaxTextLength. What it
    // dropped or cut is logged in one line.
    void bound();
};
