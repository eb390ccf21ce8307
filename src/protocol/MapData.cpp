/*
 * Decodes the radar map's JSON text into plain MapData lists in one strict pass. fromJson hands
 * readMap to decodeStrict, and the same StrictJson reader then goes down through a callback per
 * list entry, as far as the shapes inside a sector. Numbers and point lists are stored as they
 * come, without range or length checks; projecting them is left to MapGeometry.
 */
#include "protocol/MapData.h"

#include "protocol/StrictJson.h"

using namespace Qt::StringLiterals;

namespace {

MapData::Shape readShape(StrictJson &r, const QJsonObject &o)
{
    MapData::Shape s;
    s.floorFt = r.number(o, "floorFt"_L1);
    s.ceilingFt = r.number(o, "ceilingFt"_L1);
    s.pts = r.numberLists(o, "pts"_L1);
    return s;
}

// Nothing here stops at a bad key: failures stay with the reader, so the returned map may be half
// filled and counts only once decodeStrict accepts it.
MapData readMap(StrictJson &r, const QJsonObject &top)
{
    MapData m;
    m.airports = r.objects(top, "airports"_L1, [](StrictJson &r, const QJsonObject &o) {
        MapData::Airport a;
        a.icao = r.string(o, "icao"_L1);
        a.name = r.string(o, "name"_L1);
        a.pos = r.numbers(o, "pos"_L1);
        a.elevFt = r.number(o, "elevFt"_L1);
        a.magvar = r.number(o, "magvar"_L1);
        return a;
    });
    m.runways = r.objects(top, "runways"_L1, [](StrictJson &r, const QJsonObject &o) {
        MapData::Runway w;
        w.icao = r.string(o, "icao"_L1);
        w.ident = r.string(o, "ident"_L1);
        w.threshold = r.numbers(o, "threshold"_L1);
        w.hdgTrue = r.number(o, "hdgTrue"_L1);
        w.lengthFt = r.number(o, "lengthFt"_L1);
        return w;
    });
    m.rings = r.objects(top, "rings"_L1, [](StrictJson &r, const QJsonObject &o) {
        MapData::Ring g;
        g.name = r.string(o, "name"_L1);
        g.cls = r.string(o, "cls"_L1);
        g.floorFt = r.number(o, "floorFt"_L1);
        g.ceilingFt = r.number(o, "ceilingFt"_L1);
        g.pts = r.numberLists(o, "pts"_L1);
        return g;
    });
    m.fixes = r.objects(top, "fixes"_L1, [](StrictJson &r, const QJsonObject &o) {
        MapData::Fix f;
        f.name = r.string(o, "name"_L1);
        f.pos = r.numbers(o, "pos"_L1);
        return f;
    });
    m.sectors = r.objects(top, "sectors"_L1, [](StrictJson &r, const QJsonObject &o) {
        MapData::Sector s;
        s.id = r.string(o, "id"_L1);
        s.label = r.string(o, "label"_L1);
        s.freq = r.string(o, "freq"_L1);
        s.kind = r.string(o, "kind"_L1);
        // The two keys a sector may lack. Without labelAt, MapGeometry still draws the sector's
        // outline but gives it no label.
        s.airportIcao = r.optString(o, "airportIcao"_L1);
        s.labelAt = r.optNumbers(o, "labelAt"_L1);
        s.shapes = r.objects(o, "shapes"_L1, readShape);
        return s;
    });
    return m;
}

} // namespace

std::expected<MapData, QString> MapData::fromJson(const QByteArray &json)
{
    return decodeStrict(json, readMap);
}
