#pragma once

#include <QByteArray>
#include <QString>

#include <variant>

// Every message the client sends to the engine, one top-level key each. jsonString() is the
// one encoder; nothing else writes client-message JSON.
struct ClientMessage
{
    struct Claim { QString sectorId; };   // an open position's id, under "sectorId"
    struct Release { QString sectorId; };
    struct Command { qint64 seq = 0; QString json; };   // json: text of an instruction array
    struct SetSpeed { double speed = 1.0; };             // 0 pauses
    struct ResetSession { qint64 startMinuteOfDay = 0; qint64 prewarmMinutes = 0; };
    struct Coordinate { qint64 seq = 0; QString json; }; // json: text of one coordination object
    struct Mission { QString action; QString missionId; };
    struct SetTrafficLevel { QString level; };
    struct SetCustomSchedule { QString schedule; };     // engine JSON text, or "" for the real day

    using Payload = std::variant<Claim, Release, Command, SetSpeed, ResetSession, Coordinate,
                                 Mission, SetTrafficLevel, SetCustomSchedule>;
    Payload payload;

    static ClientMessage claim(const QString &sectorId) { return {Claim{sectorId}}; }
    static ClientMessage release(const QString &sectorId) { return {Release{sectorId}}; }
    static ClientMessage command(qint64 seq, const QString &json) { return {Command{seq, json}}; }
    static ClientMessage setSpeed(double speed) { return {SetSpeed{speed}}; }
    static ClientMessage resetSession(qint64 startMinuteOfDay, qint64 prewarmMinutes)
    {
        return {ResetSession{startMinuteOfDay, prewarmMinutes}};
    }
    static ClientMessage coordinate(qint64 seq, const QString &json) { return {Coordinate{seq, json}}; }
    static ClientMessage mission(const QString &action, const QString &missionId)
    {
        return {Mission{action, missionId}};
    }
    static ClientMessage setTrafficLevel(const QString &level) { return {SetTrafficLevel{level}}; }
    static ClientMessage setCustomSchedule(const QString &schedule)
    {
        return {SetCustomSchedule{schedule}};
    }

    // Compact UTF-8 JSON; "{}" when it cannot be written (a speed that is not finite).
    QString jsonString() const;
};
