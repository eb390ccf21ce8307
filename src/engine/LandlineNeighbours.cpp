/*
 * Shortens position names and works out which positions neighbour the player's sectors.
 * messageTargets() and landlinePositions() both leave out what the player works and use
 * sameFieldSectors() to admit tower and ground sectors. messageTargets() also asks
 * SectorAdjacency, which keeps pointers into the map once built, so the map must stay alive and
 * unchanged while the test is in use. LandlineNeighbours holds references to the caller's lists,
 * which must outlive it too.
 */
#include "engine/LandlineNeighbours.h"

#include <QHash>
#include <QPainterPathStroker>
#include <QRegularExpression>

#include <algorithm>
#include <array>

QString abbreviateFacilityName(const QString &name)
{
    // The rules run in order, each on the last one's result. "Los Angeles Center " must come
    // before "Los Angeles ", or "Los Angeles Center North" would become "LA Center North" instead
    // of "Center North".
    static const std::array<std::pair<QRegularExpression, QString>, 6> rules{{
        {QRegularExpression(QStringLiteral("^SoCal (Approach|Departure) ")), QString()},
        {QRegularExpression(QStringLiteral("^Los Angeles Center ")), QStringLiteral("Center ")},
        {QRegularExpression(QStringLiteral("^Los Angeles ")), QStringLiteral("LA ")},
        {QRegularExpression(QStringLiteral("^San Diego ")), QStringLiteral("SAN ")},
        {QRegularExpression(QStringLiteral(" Departure$")), QStringLiteral(" Dep")},
        {QRegularExpression(QStringLiteral(" Approach$")), QString()},
    }};
    static const QRegularExpression feeder(QStringLiteral(" Feeder$"));

    QString r = name;
    for (const auto &[pattern, replacement] : rules)
        r.replace(pattern, replacement);
    // "SoCal Approach Burbank Feeder" is "Burbank Feeder" by now; without its last word only
    // "Burbank" would remain, so the longer form is returned.
    QString withoutFeeder = r;
    withoutFeeder.remove(feeder);
    // Dropping "Feeder" must not leave a single word.
    return withoutFeeder.contains(QLatin1Char(' ')) ? withoutFeeder : r;
}

SectorAdjacency::SectorAdjacency(const MapGeometry *map, const QStringList &mySectorIds)
    : m_map(map), m_mine(mySectorIds)
{
}

void SectorAdjacency::build() const
{
    m_built = true;
    if (!m_map)
        return;
    // With the default odd-even rule, ground covered by two of the player's sectors could count as
    // outside the area.
    m_area.setFillRule(Qt::WindingFill);
    for (const MapGeometry::SectorPath &s : m_map->sectors) {
        if (m_mine.contains(s.id))
            m_area.addPath(s.path);
        // When an id occurs more than once, its first outline is the one tested, though m_area
        // takes in every path of the player's sectors.
        if (!m_outlines.contains(s.id))
            m_outlines.insert(s.id, &s.path);
    }
    QPainterPathStroker stroker;
    // The stroke is centred on the outline, so half the width, 10 NM, falls on each side.
    stroker.setWidth(bandWidthNm);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(4);
    m_band = stroker.createStroke(m_area);
    m_band.setFillRule(Qt::WindingFill);
    // Control-point boxes are cheap and never smaller than the shape, so the box test in
    // operator() can't rule out a sector that really touches.
    m_reach = m_band.controlPointRect() | m_area.controlPointRect();
}

bool SectorAdjacency::operator()(const QString &sectorId) const
{
    if (!m_map)
        return false;
    if (!m_built)
        build();
    // Negative answers are kept too, including those for ids the map doesn't know.
    const auto known = m_answers.constFind(sectorId);
    if (known != m_answers.constEnd())
        return *known;
    const QPainterPath *outline = m_outlines.value(sectorId);
    bool near = false;
    // An empty path still holds its start point, which intersects() would test as a point.
    // Far sectors are ruled out by their boxes; the exact test is the costly one.
    if (outline && !outline->isEmpty() && !m_area.isEmpty() && outline->controlPointRect().intersects(m_reach)) {
        QPainterPath filled = *outline;
        filled.setFillRule(Qt::WindingFill);
        // The band covers only a strip along the border; a sector lying deep inside the area meets
        // m_area alone.
        near = filled.intersects(m_band) || filled.intersects(m_area);
    }
    m_answers.insert(sectorId, near);
    return near;
}

const QSet<QString> &LandlineNeighbours::radarSectorKinds()
{
    static const QSet<QString> kinds{QStringLiteral("arrival"), QStringLiteral("departure"), QStringLiteral("combined"),
                                     QStringLiteral("enroute")};
    return kinds;
}

QString LandlineNeighbours::facilityShort(const QString &sectorId) const
{
    if (sectorId.isEmpty())
        return {};
    for (const SectorInfo &s : sectors) {
        if (s.id != sectorId)
            continue;
        if (s.kind == QLatin1String("enroute"))
            return QStringLiteral("CTR");
        if (s.kind == QLatin1String("tower"))
            return QStringLiteral("TWR");
        if (s.kind == QLatin1String("ground"))
            return QStringLiteral("GND");
        // Other kinds take their code from the label, as do ids not found in the list.
        break;
    }
    const QString label = labelForSector(sectorId);
    const QStringList words = abbreviateFacilityName(label).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString initials;
    // first() needs a count within the list's size, hence the min; SkipEmptyParts guarantees that
    // each word has a first letter. "San Diego Departure" shortens to "SAN Dep" and gives "SD".
    for (const QString &word : words.first(std::min<qsizetype>(words.size(), 4)))
        initials.append(word.at(0));
    return initials.isEmpty() ? label : initials.toUpper();
}

QSet<QString> LandlineNeighbours::sameFieldSectors() const
{
    QSet<QString> out;
    // Without a seat field or a catalog there is no airfield to compare, so no tower or ground
    // sector counts as a neighbour.
    if (!seatField || !catalog)
        return out;
    const QString &field = seatField->first;
    for (const SectorInfo &s : sectors) {
        if (mySectorIds.contains(s.id))
            continue;
        if (s.kind != QLatin1String("tower") && s.kind != QLatin1String("ground"))
            continue;
        const auto facts = catalog->sectors.constFind(s.id);
        // A sector the catalog doesn't list is left out.
        if (facts != catalog->sectors.constEnd() && facts->fields.contains(field))
            out.insert(s.id);
    }
    return out;
}

QSet<QString> LandlineNeighbours::sameFieldTowers() const
{
    QSet<QString> out = sameFieldSectors();
    for (const SectorInfo &s : sectors) {
        if (s.kind != QLatin1String("tower"))
            out.remove(s.id);
    }
    return out;
}

QList<Messages::Target> LandlineNeighbours::messageTargets(const std::optional<AircraftState> &selected) const
{
    if (mySectorIds.isEmpty())
        return {};

    QSet<QString> relevant;
    if (selected) {
        // The owner matters only when it is someone else; the next sector is added either way.
        if (!isMine(*selected))
            relevant.insert(selected->ownerSectorId);
        relevant.insert(selected->nextSectorId);
        // An aircraft without an owner or next sector adds an empty id, which must not match any
        // position.
        relevant.remove(QString());
    }
    QHash<QString, QString> kindOf;
    for (const SectorInfo &s : sectors) {
        if (!kindOf.contains(s.id))
            kindOf.insert(s.id, s.kind);
    }
    // The fresh test lives in this local so the reference below stays valid. A test passed in
    // keeps its shapes and answers for later calls.
    const std::optional<SectorAdjacency> fresh = adjacency ? std::nullopt : std::optional(SectorAdjacency(map, mySectorIds));
    const SectorAdjacency &adjacent = adjacency ? *adjacency : *fresh;
    const QSet<QString> sameField = sameFieldSectors();

    QList<Messages::Target> suggestedTargets;
    QList<Messages::Target> others;
    for (const OpenPosition &p : positions) {
        if (p.sectorIds.isEmpty())
            continue;
        const auto any = [&p](auto &&test) { return std::any_of(p.sectorIds.cbegin(), p.sectorIds.cend(), test); };
        // One shared sector is enough to make the position the player's own.
        if (any([&](const QString &id) { return mySectorIds.contains(id); }))
            continue;
        const bool sameFieldNeighbour = any([&](const QString &id) { return sameField.contains(id); });
        // An unknown id has an empty kind, which is not a radar kind.
        const bool radarNeighbour =
            !sameFieldNeighbour && any([&](const QString &id) { return radarSectorKinds().contains(kindOf.value(id)); });
        if (!sameFieldNeighbour && !radarNeighbour)
            continue;

        Messages::Target target{p.sectorIds.first(), p.sectorIds, p.label, abbreviateFacilityName(p.label), p.workedBy,
                                false};
        const auto relevantId = std::find_if(p.sectorIds.cbegin(), p.sectorIds.cend(),
                                             [&](const QString &id) { return relevant.contains(id); });
        if (relevantId != p.sectorIds.cend()) {
            // The target takes the id of the sector that concerns the aircraft: for a position
            // working A and B, with B next, the id is B rather than A.
            target.id = *relevantId;
            target.suggested = true;
            suggestedTargets.append(target);
            // Suggested positions skip the adjacency test, so a radar position that owns the
            // aircraft is offered however far away it lies.
            continue;
        }
        // Same-field positions need no distance test; a radar position needs just one sector near
        // the area.
        if (radarNeighbour && !any([&](const QString &id) { return adjacent(id); }))
            continue;
        others.append(target);
    }
    return suggestedTargets + others;
}

QList<QJsonObject> LandlineNeighbours::landlinePositions() const
{
    const QSet<QString> sameField = sameFieldSectors();
    QList<QJsonObject> out;
    for (const SectorInfo &s : sectors) {
        if (mySectorIds.contains(s.id))
            continue;
        // Radar sectors are listed at any distance here, unlike in messageTargets().
        if (!radarSectorKinds().contains(s.kind) && !sameField.contains(s.id))
            continue;
        out.append(QJsonObject{{QStringLiteral("id"), s.id},
                               {QStringLiteral("label"), s.label},
                               {QStringLiteral("short"), abbreviateFacilityName(s.label)}});
    }
    for (const OpenPosition &p : positions) {
        if (p.sectorIds.isEmpty())
            continue;
        if (std::any_of(p.sectorIds.cbegin(), p.sectorIds.cend(), [&](const QString &id) { return mySectorIds.contains(id); }))
            continue;
        const QString first = p.sectorIds.first();
        bool labelListed = false;
        bool idListed = false;
        for (const QJsonObject &entry : out) {
            labelListed = labelListed || entry.value(QLatin1String("label")).toString() == p.label;
            idListed = idListed || entry.value(QLatin1String("id")).toString() == first;
        }
        // A position whose label differs from its sector's gets a second entry under the same id.
        // Requiring a listed id keeps out positions whose first sector failed the filter above;
        // checking labels against the growing list prevents repeats.
        if (!labelListed && idListed) {
            out.append(QJsonObject{{QStringLiteral("id"), first},
                                   {QStringLiteral("label"), p.label},
                                   {QStringLiteral("short"), abbreviateFacilityName(p.label)}});
        }
    }
    return out;
}
