/*
 * Decodes the airspace catalogue strictly and answers the lobby's questions about open positions
 * from it. A position is looked up through its first sector, which settles its kind and its
 * facility; only the airfield list goes through all its sectors. positionGroups builds on these
 * lookups: it filters by kind, sorts, buckets by facility and emits the groups in catalogue order.
 */
#include "protocol/Catalog.h"

#include "protocol/StrictJson.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

Catalog readCatalog(StrictJson &r, const QJsonObject &o)
{
    Catalog c;
    c.center = r.object(o, QLatin1StringView("center"), [](StrictJson &r, const QJsonObject &o) {
        return Catalog::Center{r.string(o, QLatin1StringView("id")),
                               r.string(o, QLatin1StringView("name")),
                               r.string(o, QLatin1StringView("covers"))};
    });
    c.facilities = r.objects(o, QLatin1StringView("facilities"), [](StrictJson &r, const QJsonObject &o) {
        Catalog::Facility f;
        f.id = r.string(o, QLatin1StringView("id"));
        f.name = r.string(o, QLatin1StringView("name"));
        f.areas = r.objects(o, QLatin1StringView("areas"), [](StrictJson &r, const QJsonObject &o) {
            return Catalog::Area{r.string(o, QLatin1StringView("id")),
                                 r.string(o, QLatin1StringView("name"))};
        });
        return f;
    });
    // The sectors are an object keyed by sector id rather than a list, so the entries are walked
    // by hand and the loop stops once the reader has failed.
    c.sectors = r.object(o, QLatin1StringView("sectors"), [](StrictJson &r, const QJsonObject &all) {
        QMap<QString, Catalog::SectorFacts> out;
        for (auto it = all.constBegin(); r.ok() && it != all.constEnd(); ++it) {
            if (!it->isObject()) {
                r.fail(it.key(), "is not an object");
                break;
            }
            const QJsonObject s = it->toObject();
            Catalog::SectorFacts f;
            f.cat = r.string(s, QLatin1StringView("cat"));
            f.area = r.optString(s, QLatin1StringView("area"));
            f.facility = r.optString(s, QLatin1StringView("facility"));
            f.fields = r.strings(s, QLatin1StringView("fields"));
            f.role = r.optString(s, QLatin1StringView("role"));
            // Checked before the insert, so a sector with a failed member never enters the map.
            if (!r.ok())
                break;
            out.insert(it.key(), f);
        }
        return out;
    });
    c.priority = r.object(o, QLatin1StringView("priority"), [](StrictJson &r, const QJsonObject &o) {
        return Catalog::Priority{r.strings(o, QLatin1StringView("ground")),
                                 r.strings(o, QLatin1StringView("tower"))};
    });
    c.featured = r.string(o, QLatin1StringView("featured"));
    return c;
}

// Text order by Unicode code point (UTF-16 order differs above the surrogate range).
char32_t codePointAt(const QString &s, qsizetype &i)
{
    const QChar c = s.at(i++);
    // i already points past c here, so a surrogate pair moves it on by two in all. A lone
    // surrogate is returned as its own unit value.
    if (c.isHighSurrogate() && i < s.size() && s.at(i).isLowSurrogate())
        return QChar::surrogateToUcs4(c, s.at(i++));
    return c.unicode();
}

// Decodes both strings in step and lets the first differing code point decide. U+FF21 sorts before
// U+1F600 here, whereas by UTF-16 units 0xFF21 would come after the lead surrogate 0xD83D.
bool codePointLess(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t ca = codePointAt(a, i), cb = codePointAt(b, j);
        if (ca != cb)
            return ca < cb;
    }
    // All compared code points were equal, so a proper prefix comes first: "AB" before "ABC".
    // Equal strings give false, as a sort comparison must.
    return i >= a.size() && j < b.size();
}

QString firstSectorId(const OpenPosition &p)
{
    return p.sectorIds.isEmpty() ? QString() : p.sectorIds.first();
}

} // namespace

std::expected<Catalog, QString> Catalog::decode(const QByteArray &json)
{
    return decodeStrict(json, readCatalog);
}

std::expected<Catalog, QString> Catalog::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(QStringLiteral("The data isn't a JSON object."));
    StrictJson reader;
    Catalog c = readCatalog(reader, value.toObject());
    if (!reader.ok())
        return std::unexpected(reader.error());
    return c;
}

const Catalog::SectorFacts *Catalog::firstSector(const OpenPosition &position) const
{
    const auto it = sectors.constFind(firstSectorId(position));
    // The pointer refers into the sectors map, so it holds only while this catalogue lives and the
    // map is unchanged.
    return it == sectors.constEnd() ? nullptr : &*it;
}

SeatKind Catalog::seatKind(const OpenPosition &position) const
{
    const SectorFacts *s = firstSector(position);
    if (!s)
        return SeatKind::approach;
    // A sector whose cat is no SeatKind raw value is treated like an unknown sector.
    return seatKindFromRawValue(s->cat).value_or(SeatKind::approach);
}

// The set answers whether a field was seen, the list keeps the order: sectors covering A, B and
// then B, C give A, B, C. Sector ids that the catalogue lacks add nothing.
QStringList Catalog::fields(const OpenPosition &position) const
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &id : position.sectorIds) {
        const auto it = sectors.constFind(id);
        if (it == sectors.constEnd())
            continue;
        for (const QString &f : it->fields)
            if (!seen.contains(f)) {
                seen.insert(f);
                out.append(f);
            }
    }
    return out;
}

QList<PositionGroup> Catalog::positionGroups(SeatKind kind, const QList<OpenPosition> &positions) const
{
    // Kinds other than ground and tower get an empty list, so they sort by traffic and label
    // alone.
    const QStringList prio = kind == SeatKind::ground ? priority.ground
                           : kind == SeatKind::tower  ? priority.tower
                                                      : QStringList();
    QHash<QString, qsizetype> rankOf;
    // The minimum keeps the first place of a repeated id: in X, Y, X the third entry finds rank 0
    // for X and leaves it.
    for (qsizetype i = 0; i < prio.size(); ++i)
        rankOf.insert(prio.at(i), std::min(rankOf.value(prio.at(i), i), i));
    constexpr qsizetype unlisted = 99; // a fixed rank, not the list's length
    const auto rank = [&](const QString &id) { return rankOf.value(id, unlisted); };

    QList<OpenPosition> kept;
    for (const OpenPosition &p : positions)
        if (seatKind(p) == kind)
            kept.append(p);

    // One listed position is enough for the rank to decide: rank 2 beats an unlisted one at 99.
    // Between two unlisted positions the busier comes first, then the label decides. Full ties
    // stay in the order the positions came in.
    std::stable_sort(kept.begin(), kept.end(), [&](const OpenPosition &a, const OpenPosition &b) {
        if (!prio.isEmpty() && (rankOf.contains(a.id) || rankOf.contains(b.id)))
            return rank(a.id) < rank(b.id);
        if (a.aircraftCount != b.aircraftCount)
            return a.aircraftCount > b.aircraftCount;
        return codePointLess(a.label, b.label);
    });

    const QString other = QStringLiteral("other");
    QHash<QString, QList<OpenPosition>> buckets;
    for (const OpenPosition &p : kept) {
        const SectorFacts *s = firstSector(p);
        // A position goes to "other" when its first sector is unknown or names no facility.
        const QString key = s && s->facility ? *s->facility : other;
        // Appending from the sorted list keeps that order within each bucket.
        buckets[key].append(p);
    }

    QList<PositionGroup> groups;
    QSet<QString> visited;
    // The hash has no order of its own, so the groups follow the catalogue's facilities, with
    // "other" at the end.
    QStringList order;
    for (const Facility &f : facilities)
        order.append(f.id);
    order.append(other);
    for (const QString &key : order) {
        // Skips facilities with no position of this kind, and keeps a repeated facility id from
        // giving a second group.
        if (visited.contains(key) || !buckets.contains(key))
            continue;
        visited.insert(key);
        groups.append(PositionGroup::group(key, buckets.value(key), *this, kind));
    }
    return groups;
}
