/*
 * Decodes an airport layout from JSON into plain records, with coordinates left as unprojected
 * number lists. readSurface reads the top level and passes a small reader for each kind of nested
 * record; decodeStrict runs it and returns either the layout or an error text.
 */
#include "protocol/SurfaceMapData.h"

#include "protocol/StrictJson.h"

using namespace Qt::StringLiterals;

namespace {

// Spots and stands share this reader because their entries have the same two keys.
SurfaceMapData::Named readNamed(StrictJson &r, const QJsonObject &o)
{
    return {r.string(o, "ref"_L1), r.numbers(o, "at"_L1)};
}

SurfaceMapData readSurface(StrictJson &r, const QJsonObject &o)
{
    SurfaceMapData d;
    d.icao = r.string(o, "icao"_L1);
    d.center = r.numbers(o, "center"_L1);
    // Areas nest three deep: a list of polygons, each a list of positions, each a list of numbers.
    d.aprons = r.numberListLists(o, "aprons"_L1);
    d.hangars = r.numberListLists(o, "hangars"_L1);
    d.terminals = r.numberListLists(o, "terminals"_L1);
    // Lines nest only two deep, since a segment holds its four numbers directly: [lat1, lon1,
    // lat2, lon2].
    d.taxiways = r.numberLists(o, "taxiways"_L1);
    d.taxilanes = r.numberLists(o, "taxilanes"_L1);
    d.standLines = r.numberLists(o, "standLines"_L1);
    d.runways = r.objects(o, "runways"_L1, [](StrictJson &r, const QJsonObject &w) {
        SurfaceMapData::Runway rw;
        rw.ref = r.string(w, "ref"_L1);
        rw.ends = r.strings(w, "ends"_L1);
        rw.a = r.numbers(w, "a"_L1);
        rw.b = r.numbers(w, "b"_L1);
        rw.widthFt = r.number(w, "widthFt"_L1);
        return rw;
    });
    d.holdBars = r.objects(o, "holdBars"_L1, [](StrictJson &r, const QJsonObject &h) {
        return SurfaceMapData::HoldBar{r.numbers(h, "at"_L1), r.numbers(h, "toward"_L1)};
    });
    d.spots = r.objects(o, "spots"_L1, readNamed);
    d.stands = r.objects(o, "stands"_L1, readNamed);
    d.labels = r.objects(o, "labels"_L1, [](StrictJson &r, const QJsonObject &l) {
        SurfaceMapData::Label label;
        label.name = r.string(l, "name"_L1);
        label.tier = r.string(l, "tier"_L1);
        label.at = r.numbers(l, "at"_L1);
        label.primary = r.boolean(l, "primary"_L1);
        return label;
    });
    return d;
}

} // namespace

std::expected<SurfaceMapData, QString> SurfaceMapData::fromJson(const QByteArray &json)
{
    return decodeStrict(json, readSurface);
}
