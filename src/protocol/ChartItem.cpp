/*
 * Reads one chart item through the strict reader and hashes it for Qt's hash containers.
 */
#include "protocol/ChartItem.h"

#include "protocol/StrictJson.h"

#include <QHashFunctions>

ChartItem ChartItem::read(StrictJson &r, const QJsonObject &o)
{
    ChartItem c;
    c.id = r.string(o, QLatin1StringView("id"));
    c.kind = r.string(o, QLatin1StringView("kind"));
    c.icao = r.string(o, QLatin1StringView("icao"));
    c.name = r.string(o, QLatin1StringView("name"));
    return c;
}

size_t qHash(const ChartItem &item, size_t seed)
{
    // Covers the same members as operator==, so equal items hash alike.
    return qHashMulti(seed, item.id, item.kind, item.icao, item.name);
}
