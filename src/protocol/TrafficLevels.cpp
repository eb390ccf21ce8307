/*
 * Supplies the traffic levels from two sources: a fixed list held in the program and a list
 * decoded strictly from JSON. Both carry the default as an id beside the list, so finding its
 * entry means searching the levels for that id.
 */
#include "protocol/TrafficLevels.h"

#include "protocol/StrictJson.h"

const TrafficLevels &TrafficLevels::builtIn()
{
    // Built on the first call and shared afterwards. The closing "real" has to match the id of one
    // of the entries above it.
    static const TrafficLevels levels{
        {
            {QStringLiteral("light"), QStringLiteral("Light"),
             QStringLiteral("Every field, about a third of the day's flights.")},
            {QStringLiteral("normal"), QStringLiteral("Moderate"),
             QStringLiteral("Every field, about 60% of the real day's flights.")},
            {QStringLiteral("real"), QStringLiteral("Real"),
             QStringLiteral("Every flight that flew that day.")},
        },
        QStringLiteral("real")};
    return levels;
}

std::expected<TrafficLevels, QString> TrafficLevels::decode(const QByteArray &json)
{
    return decodeStrict(json, [](StrictJson &r, const QJsonObject &o) {
        TrafficLevels t;
        t.levels = r.objects(o, QLatin1StringView("levels"), [](StrictJson &r, const QJsonObject &o) {
            return Level{r.string(o, QLatin1StringView("id")), r.string(o, QLatin1StringView("label")),
                         r.string(o, QLatin1StringView("detail"))};
        });
        t.defaultLevel = r.string(o, QLatin1StringView("defaultLevel"));
        return t;
    });
}
