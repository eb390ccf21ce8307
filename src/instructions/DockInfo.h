#pragma once

#include "instructions/InstructionRules.h"
#include "protocol/AircraftState.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class EngineSession;
class QObject;

// What the engine offers for one aircraft now, from the core's "dock" answer: its spoken
// callsign, the approaches it can be given, the moves suggested next, one display text per
// staged move and the spoken read-back. Read leniently: a missing or wrong-typed key gives
// the field's default, and one wrong-typed element empties its whole list.
struct DockInfo
{
    struct Approach
    {
        QString runway;
        QString type;
        QString label;

        static Approach fromObject(const QJsonObject &o);
        friend bool operator==(const Approach &, const Approach &) = default;
    };

    struct Move
    {
        QString kind;
        QString label;
        QString why;
        // A ready instruction dictionary for the move.
        std::optional<QJsonObject> item;
        bool climbVia = false;

        static Move fromObject(const QJsonObject &o);
        friend bool operator==(const Move &, const Move &) = default;
    };

    // The levels the seat can give the aircraft and its type can fly, in feet.
    struct Levels
    {
        qint64 lowFt = 0;
        qint64 highFt = 0;

        // A run of choices 1,000 ft apart, moved down as a whole to end inside the band and cut
        // to it; never below 2,000 ft, where the runs start.
        QList<qint64> fit(QList<qint64> run) const;
        friend bool operator==(const Levels &, const Levels &) = default;
    };

    QString spokenCallsign;
    bool inbound = false;
    bool canClimbVia = false;
    QList<Approach> approaches;
    QList<Move> moves;
    QStringList chips;
    QString spoken;
    // None when the answer has no band (every level the lists make is offered).
    std::optional<Levels> levels;

    friend bool operator==(const DockInfo &, const DockInfo &) = default;

    // None for no answer, text that is not JSON, or JSON that is not an object.
    static std::optional<DockInfo> decode(const std::optional<QString> &answer, const QString &callsign);

    // The training step's dock moves for the aircraft (the session's coach line), as the core's
    // "coach" argument; an empty array without one.
    static QJsonValue coachMoves(const EngineSession &session, const QString &callsign);
    // The "dock" argument object for the aircraft: what is staged (instruction dictionaries),
    // the flow it waits in and where it is handed or goes next.
    static QJsonObject arguments(const EngineSession &session, const AircraftState &aircraft,
                                 const QList<QJsonObject> &staged, const std::optional<QString> &waiting,
                                 const std::optional<InstructionRules::SectorLabel> &target);

    // The "surfaceDock" argument for the aircraft at the player's field seat: the seat's side,
    // what is staged, whether a release is still needed, whether it checked in and the training
    // step's moves. The dock and the aircraft menu ask with it alike.
    static QString surfaceArguments(const EngineSession &session, const AircraftState &aircraft,
                                    const QList<QJsonObject> &staged);

    // Asks the core; `done` runs with the decoded answer unless `context` is gone by then.
    static void fetch(EngineSession &session, const AircraftState &aircraft, const QList<QJsonObject> &staged,
                      const std::optional<QString> &waiting,
                      const std::optional<InstructionRules::SectorLabel> &target, const QObject *context,
                      std::function<void(std::optional<DockInfo>)> done);
};
