/*
 * Builds one facility's block of positions for the lobby, split into titled areas where that
 * applies. The bucket's order is kept inside each section, and sections follow the catalogue's
 * order of areas.
 */
#include "protocol/PositionGroup.h"

#include "protocol/Catalog.h"

#include <QSet>

qsizetype PositionGroup::positionCount() const
{
    qsizetype n = 0;
    for (const Section &s : sections)
        n += s.positions.size();
    return n;
}

PositionGroup PositionGroup::group(const QString &key, const QList<OpenPosition> &bucket,
                                   const Catalog &catalog, SeatKind kind)
{
    // Stays null for "other" and for a key the catalogue lacks; both are then named "Other" with
    // no code, but keep their key as id.
    const Catalog::Facility *facility = nullptr;
    if (key != QLatin1StringView("other")) {
        for (const Catalog::Facility &f : catalog.facilities)
            if (f.id == key) {
                facility = &f;
                break;
            }
    }

    PositionGroup g;
    g.id = key;
    g.name = facility ? facility->name : QStringLiteral("Other");
    g.code = facility ? facility->id : QString();

    if (kind == SeatKind::approach && facility && facility->areas.size() >= 2) {
        QSet<QString> placed;
        for (const Catalog::Area &area : facility->areas) {
            Section s{area.name, {}};
            for (const OpenPosition &p : bucket) {
                // A position goes to the first area that matches, so it is not listed again under
                // a later one.
                if (placed.contains(p.id))
                    continue;
                const Catalog::SectorFacts *facts = catalog.firstSector(p);
                if (facts && facts->area && *facts->area == area.id)
                    s.positions.append(p);
            }
            if (s.positions.isEmpty())
                continue;
            for (const OpenPosition &p : s.positions)
                placed.insert(p.id);
            g.sections.append(s);
        }
        // Catches positions with no known sector, no area or an area the facility does not list,
        // so none drops out of the block.
        Section rest{std::nullopt, {}};
        for (const OpenPosition &p : bucket)
            if (!placed.contains(p.id))
                rest.positions.append(p);
        if (!rest.positions.isEmpty())
            g.sections.append(rest);
    } else {
        g.sections.append(Section{std::nullopt, bucket});
    }
    return g;
}
