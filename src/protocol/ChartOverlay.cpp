/*
 * Decodes a JSON array of chart overlays: decodeStrictList applies readOverlay to the elements,
 * and readOverlay passes the same reader on to the labels nested in each overlay.
 */
#include "protocol/ChartOverlay.h"

#include "protocol/StrictJson.h"

namespace {

ChartOverlay readOverlay(StrictJson &r, const QJsonObject &o)
{
    ChartOverlay v;
    v.kind = r.string(o, QLatin1StringView("kind"));
    v.color = r.string(o, QLatin1StringView("color"));
    v.width = r.number(o, QLatin1StringView("width"));
    v.dash = r.numbers(o, QLatin1StringView("dash"));
    // Nested three deep, as lines, points and numbers: [[[40,-74],[41,-75]]] is one line of two
    // points.
    v.lines = r.numberListLists(o, QLatin1StringView("lines"));
    v.labels = r.objects(o, QLatin1StringView("labels"), [](StrictJson &r, const QJsonObject &o) {
        ChartOverlay::Label l;
        l.at = r.numbers(o, QLatin1StringView("at"));
        l.name = r.string(o, QLatin1StringView("name"));
        l.alt = r.optString(o, QLatin1StringView("alt"));
        l.note = r.optString(o, QLatin1StringView("note"));
        l.strong = r.boolean(o, QLatin1StringView("strong"));
        return l;
    });
    v.title = r.optString(o, QLatin1StringView("title"));
    return v;
}

} // namespace

std::expected<QList<ChartOverlay>, QString> ChartOverlay::decodeList(const QByteArray &json)
{
    return decodeStrictList(json, readOverlay);
}
