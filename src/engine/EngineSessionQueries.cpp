/*
 * Answers questions about the player's seat, airfields, traffic and frequencies from the session's
 * current fields. myPosition finds the open position that holds one of the player's sectors, and
 * positionField takes that position's first catalog field; seatField, fieldWeatherLine and
 * frequencyRows build on it and come back empty when it finds none. isMine feeds talkCandidates,
 * whose list landlineCandidates turns into JSON together with myFields.
 */
#include "engine/EngineSession.h"

#include "engine/Account.h"
#include "engine/SettingsStore.h"
#include "engine/VoiceContext.h"

#include <algorithm>
#include <cmath>

// Read-only questions over the session's fields.

std::optional<OpenPosition> EngineSession::myPosition() const
{
    // One shared sector is enough, and the first match in m_positions order wins.
    for (const OpenPosition &p : m_positions) {
        for (const QString &id : p.sectorIds) {
            if (m_mySectorIds.contains(id))
                return p;
        }
    }
    return std::nullopt;
}

// An open position's label comes before the sector's own, so a combined sector reads as the
// position covering it. An id found in neither list is returned unchanged.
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
    // With m_vfrTraffic off, an aircraft in the player's own sector still doesn't count when its
    // rules are exactly "VFR".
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

QStringList EngineSession::fieldsOfMySectors() const
{
    // Ownership is tested directly here rather than through isMine, so destinations of VFR
    // aircraft count even when that traffic is off.
    QSet<QString> fields = myFields();
    for (const AircraftState &a : m_aircraft) {
        if (!a.destination.isEmpty() && m_mySectorIds.contains(a.ownerSectorId))
            fields.insert(a.destination);
    }
    QStringList out = fields.values();
    // A QSet has no fixed order; sorting gives the same list for the same fields.
    out.sort();
    return out;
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
    const std::optional<QString> field = positionField();
    if (!field)
        return std::nullopt;
    return std::pair{*field, kind};
}

std::optional<QString> EngineSession::positionField() const
{
    if (!m_catalog)
        return std::nullopt;
    const auto position = myPosition();
    if (!position)
        return std::nullopt;
    const QStringList fields = m_catalog->fields(*position);
    if (fields.isEmpty())
        return std::nullopt;
    return fields.first();
}

namespace {

// Rounded half away from zero; none for a value that isn't finite or leaves the 64-bit range.
std::optional<qint64> whole(double v)
{
    // qint64 ends near 9.22e18, so this bound keeps llround inside its range. NaN and infinity are
    // refused too.
    if (!std::isfinite(v) || std::fabs(v) >= 9.2e18)
        return std::nullopt;
    return qint64(std::llround(v));
}

} // namespace

// Rounds the direction to tens after taking off magvar, and the speed to whole knots. From 275
// with magvar 12 gives 26.3, so 26 tens; with 14.6 knots and a gust of 22 the text is "260@15G22".
// An unusable speed or direction gives an empty string.
QString EngineSession::windText(const AirportWeather &weather, double magvar)
{
    const std::optional<qint64> speed = weather.wind ? whole(weather.wind->kts) : qint64(0);
    if (!speed)
        return {};
    // The test uses the rounded speed: 2.4 knots is calm, 2.5 becomes 3 and is not. A missing wind
    // counts as zero.
    if (!weather.wind || *speed < 3)
        return QStringLiteral("calm");
    const std::optional<qint64> tens = whole((weather.wind->fromDeg - magvar) / 10);
    if (!tens || std::llabs(*tens) > 1'000'000'000)
        return {};
    // The remainder keeps its sign in C++, so zero and negative results are lifted into 10 to 360.
    // From 5 with magvar 12 gives -0.7, then -1 ten, then -10, and reads 350; north reads 360, not
    // 000.
    qint64 direction = (*tens * 10) % 360;
    if (direction <= 0)
        direction += 360;
    QString text = QString::asprintf("%03lld@%02lld", qlonglong(direction), qlonglong(*speed));
    // Both sides are rounded, so a gust that rounds to the same knot as the wind is left out.
    if (const std::optional<qint64> gust = whole(weather.gustKts); gust && *gust > *speed)
        text += QStringLiteral("G%1").arg(*gust);
    return text;
}

std::optional<QString> EngineSession::fieldWeatherLine() const
{
    const std::optional<QString> icao = positionField();
    if (!icao)
        return std::nullopt;
    const auto entry = m_airportWx.constFind(*icao);
    if (entry == m_airportWx.cend())
        return std::nullopt;
    const AirportWeather &w = *entry;
    // Shortens only four-letter names, as KSFO to SFO; the lookups below still use the full icao.
    const bool dropK = icao->size() == 4 && icao->startsWith(QLatin1Char('K'));
    const QString name = dropK ? icao->mid(1) : *icao;
    // Stands in when there is no map or the map has no entry for this field.
    double magvar = 12.0;
    if (m_map) {
        if (const auto v = m_map->magvarByField.constFind(*icao); v != m_map->magvarByField.cend())
            magvar = *v;
    }
    QStringList parts;
    const QString wind = windText(w, magvar);
    parts.append(wind.isEmpty() ? name : name + QLatin1Char(' ') + wind);
    if (!w.runwaysInUse.isEmpty())
        parts.append(w.runwaysInUse);
    // 29.92 becomes 2992 and prints as "A2992". Zero, negative or non-finite values, and those
    // from 10,000 up, leave the part out.
    if (w.altimeterInhg > 0) {
        if (const std::optional<qint64> hundredths = whole(w.altimeterInhg * 100); hundredths && *hundredths < 1'000'000)
            parts.append(QString::asprintf("A%04lld", qlonglong(*hundredths)));
    }
    return parts.join(QStringLiteral(" · "));
}

QList<SeatFrequency> EngineSession::frequencyRows() const
{
    if (!m_catalog)
        return {};
    const std::optional<QString> field = positionField();
    if (!field)
        return {};
    static const QHash<QString, int> ranks{{QStringLiteral("ground"), 0},
                                           {QStringLiteral("tower"), 1},
                                           {QStringLiteral("approach"), 2},
                                           {QStringLiteral("center"), 3}};
    const QSet<QString> mine(m_mySectorIds.cbegin(), m_mySectorIds.cend());
    QSet<QString> seen;
    QList<std::pair<int, SeatFrequency>> rows;
    for (const SectorInfo &sector : m_sectors) {
        if (mine.contains(sector.id))
            continue;
        const auto facts = m_catalog->sectors.constFind(sector.id);
        if (facts == m_catalog->sectors.cend() || !facts->fields.contains(*field))
            continue;
        // A sector covered by an open position is listed under that position's id, label and
        // frequency; an uncovered one stands for itself.
        const OpenPosition *covering = nullptr;
        for (const OpenPosition &p : m_positions) {
            if (p.sectorIds.contains(sector.id)) {
                covering = &p;
                break;
            }
        }
        SeatFrequency row;
        if (covering) {
            // A position that combines one of the player's sectors is the player's own.
            const bool own = std::any_of(covering->sectorIds.cbegin(), covering->sectorIds.cend(),
                                         [&mine](const QString &id) { return mine.contains(id); });
            if (own)
                continue;
            row = {covering->id, covering->label, covering->freq, covering->workedBy};
        } else {
            row = {sector.id, sector.label, sector.freq, sector.workedBy};
        }
        // Sectors combined under one position would repeat its row. The first one met in m_sectors
        // gives the row its rank.
        if (seen.contains(row.id))
            continue;
        seen.insert(row.id);
        // A category missing from the table gets 4 and sorts after center.
        rows.append({ranks.value(facts->cat, 4), row});
    }
    // Stable, so rows of equal rank keep their m_sectors order.
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<SeatFrequency> out;
    out.reserve(rows.size());
    for (const auto &r : rows)
        out.append(r.second);
    return out;
}

// The order is the selected aircraft, then the player's own, then those with an empty phase. Each
// callsign enters once, so the caller's copy of the selected aircraft wins over the one in
// m_aircraft.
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
    // Ownership isn't asked here: an aircraft without a phase is added whoever holds it.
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

// True only for the online endpoint with neither an account token nor a stored engineURL that
// overrideURL accepts.
bool EngineSession::needsSignIn() const
{
    if (m_endpoint != EngineEndpoint::online)
        return false;
    if (m_account->token())
        return false;
    return !EngineEndpoint::overrideURL(m_store->stringValue(QStringLiteral("engineURL")));
}
