#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// A typed landline line read as the player's answer to a neighbour's waiting request:
// "SoCal Approach, approved", "unable", "not approved". Words count only as whole words,
// so "okapi" or "nothing" are no answers.
struct LandlineReply
{
    enum class Kind { approve, refuse };

    // The line's answer, after an optional address ending in approach, center, feeder, final
    // or departure; none when the line is no reply.
    static std::optional<Kind> read(const QString &line);

    // The coordination body of an answer to request `seq`.
    static QJsonObject body(qint64 seq, Kind kind);
};
