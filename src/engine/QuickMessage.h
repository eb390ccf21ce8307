#pragma once

#include "engine/Messages.h"
#include "engine/CoreRuntime.h"
#include "protocol/AircraftState.h"
#include "protocol/SeatKind.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// One quick action the core offers for an aircraft (a button in the messages panel).
struct QuickMessage
{
    QString id;
    QString label;                      // button text; the id when the core gives none
    QString title;                      // help text
    std::optional<QString> prefill;     // text to finish in the message field instead of sending
    bool release = false;               // asks for a departure release
    std::optional<QJsonObject> send;    // coordination body
    std::optional<QString> crossRunway; // runway to cross, added to the body

    // None without a text "id"; a value of the wrong type counts as absent.
    static std::optional<QuickMessage> fromDictionary(const QJsonObject &object);
    // The core's "quickActions" answer, in its order; nothing usable gives an empty list.
    static QList<QuickMessage> listFromAnswer(const CoreAnswer &answer);

    // The body sent for the aircraft to the target sector: `send` with "to", "callsign" and,
    // when the action has one, "crossRunway" set. Requires `send`.
    QJsonObject body(const QString &callsign, const QString &to) const;

    // What the core needs to choose the actions: the session's view of the aircraft.
    struct Seat
    {
        QStringList mySectorIds;
        std::optional<std::pair<QString, SeatKind>> seatField;
        QSet<QString> sameFieldSectors;
        QSet<QString> sameFieldTowers;
    };
    static QJsonObject flags(const AircraftState &aircraft, bool mine, const std::optional<Messages::Target> &target,
                             const Seat &seat);

    friend bool operator==(const QuickMessage &, const QuickMessage &) = default;
};
