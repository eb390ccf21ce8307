/*
 * Decodes the final-approach picture through the strict reader, with one nested reader for runways
 * and one for traffic. Points are stored at whatever length they arrive, so their size needs a
 * check before indexing.
 */
#include "protocol/TowerFinal.h"

#include "protocol/StrictJson.h"

std::expected<TowerFinal, QString> TowerFinal::decode(const QByteArray &json)
{
    return decodeStrict(json, [](StrictJson &r, const QJsonObject &o) {
        TowerFinal f;
        f.icao = r.string(o, QLatin1StringView("icao"));
        f.airport = r.numbers(o, QLatin1StringView("airport"));
        f.runways = r.objects(o, QLatin1StringView("runways"), [](StrictJson &r, const QJsonObject &o) {
            // The values follow the member order of Runway; the last two are both doubles, so a
            // swap would compile unnoticed.
            return Runway{r.string(o, QLatin1StringView("ident")), r.numbers(o, QLatin1StringView("threshold")),
                          r.number(o, QLatin1StringView("hdgTrue")), r.number(o, QLatin1StringView("lengthNm"))};
        });
        f.traffic = r.objects(o, QLatin1StringView("traffic"), [](StrictJson &r, const QJsonObject &o) {
            return Traffic{r.string(o, QLatin1StringView("callsign")), r.boolean(o, QLatin1StringView("arrival")),
                           r.boolean(o, QLatin1StringView("clearedToLand")), r.number(o, QLatin1StringView("nmOut"))};
        });
        return f;
    });
}
