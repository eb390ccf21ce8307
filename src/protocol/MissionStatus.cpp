/*
 * Decodes the running mission's status from JSON text and formats times for display. The strict
 * reader checks keys and types, while the state name is checked here against the enum and reported
 * through the same reader. stateName is the one table of names, used for both directions.
 */
#include "protocol/MissionStatus.h"

#include "protocol/StrictJson.h"

#include <cmath>
#include <optional>

namespace {

std::optional<MissionStatus::State> stateNamed(const QString &name)
{
    using State = MissionStatus::State;
    // Compares against stateName so the spellings live in one place; the match is case-sensitive.
    // A new State must be added to this list too, or its name is rejected on decoding.
    for (State s : {State::briefing, State::running, State::passed, State::failed}) {
        if (MissionStatus::stateName(s) == name)
            return s;
    }
    return std::nullopt;
}

} // namespace

QString MissionStatus::stateName(State state)
{
    switch (state) {
    case State::briefing: return QStringLiteral("briefing");
    case State::running: return QStringLiteral("running");
    case State::passed: return QStringLiteral("passed");
    case State::failed: return QStringLiteral("failed");
    }
    // Reached only by a value outside the four enumerators.
    return {};
}

std::expected<MissionStatus, QString> MissionStatus::decode(const QByteArray &json)
{
    return decodeStrict(json, [](StrictJson &r, const QJsonObject &o) {
        MissionStatus s;
        s.missionId = r.string(o, QLatin1StringView("missionId"));
        const QString state = r.string(o, QLatin1StringView("state"));
        // After a failed read the text may not be what the JSON held, so judging it could add a
        // misleading error about the state.
        if (r.ok()) {
            if (const auto known = stateNamed(state))
                s.state = *known;
            else
                r.fail(r.keyPath(QLatin1StringView("state")), "is not a mission state");
        }
        s.stepIndex = r.integer(o, QLatin1StringView("stepIndex"));
        s.elapsedSec = r.number(o, QLatin1StringView("elapsedSec"));
        s.timeLimitSec = r.number(o, QLatin1StringView("timeLimitSec"));
        s.goals = r.objects(o, QLatin1StringView("goals"), [](StrictJson &r, const QJsonObject &o) {
            // Filled by position: the reads follow the field order of GoalProgress, with done
            // last.
            return GoalProgress{r.string(o, QLatin1StringView("kind")), r.integer(o, QLatin1StringView("count")),
                                r.string(o, QLatin1StringView("label")), r.integer(o, QLatin1StringView("done"))};
        });
        s.mistakes = r.integerMap(o, QLatin1StringView("mistakes"));
        s.hintsUsed = r.integer(o, QLatin1StringView("hintsUsed"));
        s.stars = r.integer(o, QLatin1StringView("stars"));
        s.reason = r.string(o, QLatin1StringView("reason"));
        s.log = r.objects(o, QLatin1StringView("log"), [](StrictJson &r, const QJsonObject &o) {
            return LogEntry{r.number(o, QLatin1StringView("atSec")), r.string(o, QLatin1StringView("kind")),
                            r.string(o, QLatin1StringView("text")), r.strings(o, QLatin1StringView("callsigns"))};
        });
        return s;
    });
}

QString minutesSecondsText(double seconds)
{
    // Casting NaN or a value past the 64-bit range is undefined, so both are settled first.
    if (!(seconds > 0)) // NaN, zero, negatives, -inf
        return QStringLiteral("0:00");
    constexpr double largest = 9007199254740992.0; // 2^53: every whole second below is exact
    // The comparison comes before the cast, so +inf takes the cap and never reaches qint64().
    const qint64 whole = seconds >= largest ? qint64(largest) : qint64(std::trunc(seconds));
    // Seconds are padded to two digits and minutes never roll into hours: 125.9 is cut to 125 and
    // gives "2:05", and 3600 gives "60:00".
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}
