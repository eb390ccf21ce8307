/*
 * Answers questions about aircraft from an EngineSession and an aircraft snapshot, and turns
 * instruction dictionaries to text and back. The checks build on each other: waitingFlow asks
 * canInstruct before flowOf, and resolveCallsign uses offeredToMe to widen the player's own list.
 * A typed word is narrowed by length, by ground phase and then by ownership before a partial match
 * counts. Nothing is remembered between calls except the constant table in moveGroup, so the
 * answers follow the session as it stands.
 */
#include "instructions/InstructionRules.h"

#include "engine/EngineSession.h"
#include "engine/LandlineNeighbours.h"
#include "protocol/JsonText.h"

#include <QJsonDocument>
#include <QLocale>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// Characters as the user sees them.
qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // toNextBoundary answers -1 past the end, which stops the loop. "AB1" gives boundaries 1, 2, 3
    // and then -1, so the count is 3; a letter with a combining accent counts once, and empty text
    // gives 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

bool hasNumber(const QString &text)
{
    // Code points rather than UTF-16 units, so a digit stored as a surrogate pair is still
    // recognised.
    const QList<uint> codePoints = text.toUcs4();
    return std::any_of(codePoints.cbegin(), codePoints.cend(), [](uint c) { return QChar::isNumber(char32_t(c)); });
}

// The one aircraft of `list` whose callsign begins or ends with `word`; `ambiguous` is set
// when two or more do.
std::optional<AircraftState> partialMatch(const QList<AircraftState> &list, const QString &word, bool &ambiguous)
{
    std::optional<AircraftState> found;
    for (const AircraftState &a : list) {
        const QString callsign = a.callsign.toUpper();
        if (!callsign.endsWith(word) && !callsign.startsWith(word))
            continue;
        // A second match ends the search. Both this and no match return none, so `ambiguous` is
        // what tells them apart; it is not reset here, and the caller must pass it in as false.
        if (found) {
            ambiguous = true;
            return std::nullopt;
        }
        found = a;
    }
    return found;
}

} // namespace

bool InstructionRules::canInstruct(const EngineSession &session, const AircraftState &aircraft)
{
    // Written so that a NaN on either side answers false.
    return session.isMine(aircraft) && aircraft.inheritedBy.isEmpty()
           && session.worldTimeSec() >= session.reliefUntilSec();
}

bool InstructionRules::offeredToMe(const EngineSession &session, const AircraftState &aircraft)
{
    // An offer between two of the player's own sectors is left out by the isMine test.
    return aircraft.handoffState == QLatin1String("offered") && session.mySectorIds().contains(aircraft.handoffTo)
           && !session.isMine(aircraft);
}

bool InstructionRules::handsOffToNext(const AircraftState &aircraft)
{
    return !aircraft.nextSectorId.isEmpty() && aircraft.handoffState != QLatin1String("accepted");
}

QString InstructionRules::altitudeLabel(qint64 feet)
{
    if (feet < 18000)
        return QLocale().toString(feet);
    // Whole hundreds only: 18,050 ft reads "FL180", since the integer division drops the rest.
    return QStringLiteral("FL") + QString::number(feet / 100);
}

std::optional<AircraftState> InstructionRules::resolveCallsign(const QString &word, const EngineSession &session)
{
    const QString w = word.toUpper();
    const qsizetype length = graphemeCount(w);
    // These limits come before the exact match too: "DAL" names nothing even if an aircraft has
    // just that callsign, while "12" goes on because it holds a number.
    if (length < 2)
        return std::nullopt;
    if (!hasNumber(w) && length < 4)
        return std::nullopt;

    const bool groundNamed = session.seatField().has_value();
    QList<AircraftState> pool;
    for (const AircraftState &a : session.aircraft()) {
        if (a.phase.isEmpty() || groundNamed)
            pool.append(a);
    }

    // Exact before partial, or "AAL1" would be ambiguous as soon as AAL12 is in the pool.
    for (const AircraftState &a : pool) {
        if (a.callsign.toUpper() == w)
            return a;
    }

    QList<AircraftState> preferred;
    for (const AircraftState &a : pool) {
        if (session.isMine(a) || offeredToMe(session, a))
            preferred.append(a);
    }
    // With DAL123 the player's and UAL123 not, "123" gives DAL123 from the first list. Two matches
    // there end the search: `pool` contains the same two and could not settle it.
    for (const QList<AircraftState> *list : {&preferred, &pool}) {
        bool ambiguous = false;
        if (auto found = partialMatch(*list, w, ambiguous))
            return found;
        if (ambiguous)
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<InstructionRules::SectorLabel> InstructionRules::sectorLabel(const EngineSession &session,
                                                                           const AircraftState &aircraft)
{
    // A hand-off already under way decides the target before the planned next sector does.
    const QString target = !aircraft.handoffTo.isEmpty() ? aircraft.handoffTo : aircraft.nextSectorId;
    if (target.isEmpty())
        return std::nullopt;

    std::optional<QString> freq;
    for (const OpenPosition &p : session.positions()) {
        if (p.sectorIds.contains(target)) {
            freq = p.freq;
            break;
        }
    }
    // The frequency of an open position holding the sector wins; the sector's own is the fallback.
    // With neither, the label is still returned, with an empty frequency.
    if (!freq) {
        for (const SectorInfo &s : session.sectors()) {
            if (s.id == target) {
                freq = s.freq;
                break;
            }
        }
    }
    return SectorLabel{abbreviateFacilityName(session.labelForSector(target)), freq.value_or(QString())};
}

std::optional<QString> InstructionRules::flowOf(const EngineSession &session, const AircraftState &aircraft)
{
    if (!session.checkedIn().contains(aircraft.callsign))
        return std::nullopt;
    // Only the destination is tested, so a checked-in aircraft not bound for one of the player's
    // fields counts as a departure.
    return session.myFields().contains(aircraft.destination) ? QStringLiteral("arrival") : QStringLiteral("departure");
}

std::optional<QString> InstructionRules::waitingFlow(const EngineSession &session, const AircraftState &aircraft)
{
    if (!canInstruct(session, aircraft))
        return std::nullopt;
    return flowOf(session, aircraft);
}

QString InstructionRules::moveGroup(const QString &kind)
{
    // Built on the first call and only read afterwards. "heading" and "direct" both give "nav", so
    // they compete for one place.
    static const QHash<QString, QString> groups = [] {
        QHash<QString, QString> g;
        const auto put = [&g](const char *group, std::initializer_list<const char *> kinds) {
            for (const char *k : kinds)
                g.insert(QString::fromLatin1(k), QString::fromLatin1(group));
        };
        put("nav", {"heading", "headingOffset", "presentHeading", "direct", "hold", "resumeOwnNav", "procedure"});
        put("alt", {"altitude", "descendVia", "climbVia"});
        put("spd", {"speed", "cancel", "slowestPractical"});
        put("app", {"approach", "expectApproach"});
        put("handoff", {"monitor", "handoff"});
        return g;
    }();
    // An unlisted kind is its own group, so two moves of that kind still share one.
    return groups.value(kind, kind);
}

InstructionRules::Staged InstructionRules::makeStaged(const QJsonObject &instruction)
{
    const QJsonValue kind = instruction.value(QLatin1StringView("kind"));
    return Staged{kind.isString() ? kind.toString() : QString(), jsonText(instruction)};
}

QJsonObject InstructionRules::parseJSONObject(const QString &text)
{
    const auto value = parseJSONValue(text);
    // A top-level array or broken text gives the same empty object as "{}"; use parseJSONValue
    // where the difference matters.
    return value && value->isObject() ? value->toObject() : QJsonObject();
}

std::optional<QJsonValue> InstructionRules::parseJSONValue(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (doc.isObject())
        return QJsonValue(doc.object());
    if (doc.isArray())
        return QJsonValue(doc.array());
    return std::nullopt;
}
