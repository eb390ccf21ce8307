#include "engine/EngineSession.h"

#include "engine/Account.h"
#include "engine/SettingsStore.h"
#include "engine/VoiceContext.h"

// Read-only questions over the session's fields.

std::optional<OpenPosition> EngineSession::myPosition() const
{
    for (const OpenPosition &p : m_positions) {
        for (const QString &id : p.sectorIds) {
            if (m_mySectorIds.contains(id))
                return p;
        }
    }
    return std::nullopt;
}

QString EngineSession::labelForSector(const QString &sectorId) const
{
    for (const OpenPosition &p : m_positions) {
        if (p.sectorIds.contains(sectorId))
            return p.label;
    }
    for (const SectorInfo &s : m_sectors) {
        if (s.id == sectorId)
            return s.label;
    }
    return sectorId;
}

bool EngineSession::isMine(const AircraftState &aircraft) const
{
    if (!m_mySectorIds.contains(aircraft.ownerSectorId))
        return false;
    return m_vfrTraffic || aircraft.flightRules != QLatin1String("VFR");
}

QSet<QString> EngineSession::myFields() const
{
    QSet<QString> fields;
    if (!m_catalog)
        return fields;
    for (const QString &id : m_mySectorIds) {
        const auto it = m_catalog->sectors.constFind(id);
        if (it == m_catalog->sectors.constEnd())
            continue;
        for (const QString &field : it->fields)
            fields.insert(field);
    }
    return fields;
}

std::optional<std::pair<QString, SeatKind>> EngineSession::seatField() const
{
    if (!m_catalog)
        return std::nullopt;
    const auto position = myPosition();
    if (!position)
        return std::nullopt;
    const SeatKind kind = m_catalog->seatKind(*position);
    if (kind != SeatKind::ground && kind != SeatKind::tower)
        return std::nullopt;
    const QStringList fields = m_catalog->fields(*position);
    if (fields.isEmpty())
        return std::nullopt;
    return std::pair{fields.first(), kind};
}

QList<AircraftState> EngineSession::talkCandidates(const std::optional<AircraftState> &selected) const
{
    QList<AircraftState> out;
    QSet<QString> seen;
    const auto add = [&](const AircraftState &a) {
        if (seen.contains(a.callsign))
            return;
        seen.insert(a.callsign);
        out.append(a);
    };
    if (selected)
        add(*selected);
    for (const AircraftState &a : m_aircraft) {
        if (isMine(a))
            add(a);
    }
    for (const AircraftState &a : m_aircraft) {
        if (a.phase.isEmpty())
            add(a);
    }
    return out;
}

QList<QJsonObject> EngineSession::landlineCandidates(const std::optional<AircraftState> &selected) const
{
    const QSet<QString> fields = myFields();
    QList<QJsonObject> out;
    for (const AircraftState &a : talkCandidates(selected))
        out.append(VoiceContext::candidate(a, fields));
    return out;
}

bool EngineSession::needsSignIn() const
{
    if (m_endpoint != EngineEndpoint::online)
        return false;
    if (m_account->token())
        return false;
    return !EngineEndpoint::overrideURL(m_store->stringValue(QStringLiteral("engineURL")));
}
