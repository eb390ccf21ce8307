/*
 * Writes and reads traffic schedules as JSON. Writing goes through write, which gives up on the
 * whole schedule when a number is not finite; json then falls back to "{}" and listJson to an
 * empty byte array. Reading goes the other way through readSchedule, shared by the single and the
 * list decoder.
 */
#include "protocol/CustomSchedule.h"

#include "protocol/JsonText.h"
#include "protocol/StrictJson.h"

#include <QLocale>

#include <cmath>
#include <optional>

namespace {

std::optional<QString> number(double d)
{
    // JSON has no notation for NaN or infinity, so the caller must drop the whole schedule.
    if (!std::isfinite(d))
        return std::nullopt;
    // Gives the fewest digits that read back as the same double, so 0.1 stays "0.1" when stored
    // and loaded again.
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// The fixed key order is part of the format, so the object is written by hand.
std::optional<QString> write(const CustomSchedule &s)
{
    const auto share = number(s.arrivalShare);
    const auto scale = number(s.scale);
    if (!share || !scale)
        return std::nullopt;
    QStringList hourly;
    for (qint64 h : s.hourly)
        hourly.append(QString::number(h));
    QStringList mix;
    // QMap iterates in key order, so equal mixes give the same text.
    for (auto it = s.mix.constBegin(); it != s.mix.constEnd(); ++it) {
        const auto factor = number(it.value());
        if (!factor)
            return std::nullopt;
        mix.append(jsonText(QJsonValue(it.key())) + QLatin1Char(':') + *factor);
    }
    // The texts go into a single arg call, which replaces all markers in one pass. With chained
    // calls, a "%2" typed into the name would be taken for a marker.
    return QStringLiteral("{\"id\":%1,\"name\":%2,\"airport\":%3,\"hourly\":[%4],"
                          "\"arrivalShare\":%5,\"mix\":{%6},\"scale\":%7}")
        .arg(jsonText(QJsonValue(s.id)), jsonText(QJsonValue(s.name)),
             jsonText(QJsonValue(s.airport)), hourly.join(QLatin1Char(',')), *share,
             mix.join(QLatin1Char(',')), *scale);
}

CustomSchedule readSchedule(StrictJson &r, const QJsonObject &o)
{
    CustomSchedule s;
    s.id = r.string(o, QLatin1StringView("id"));
    s.name = r.string(o, QLatin1StringView("name"));
    s.airport = r.string(o, QLatin1StringView("airport"));
    s.hourly = r.integers(o, QLatin1StringView("hourly"));
    s.arrivalShare = r.number(o, QLatin1StringView("arrivalShare"));
    s.mix = r.numberMap(o, QLatin1StringView("mix"));
    s.scale = r.number(o, QLatin1StringView("scale"));
    return s;
}

} // namespace

QString CustomSchedule::json() const
{
    return write(*this).value_or(QStringLiteral("{}"));
}

QByteArray CustomSchedule::listJson(const QList<CustomSchedule> &schedules)
{
    QStringList items;
    for (const CustomSchedule &s : schedules) {
        const auto item = write(s);
        // The empty result stays distinct from "[]", which is what a list without schedules gives.
        if (!item)
            return {};
        items.append(*item);
    }
    return (QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']')).toUtf8();
}

std::expected<CustomSchedule, QString> CustomSchedule::decode(const QByteArray &json)
{
    return decodeStrict(json, readSchedule);
}

std::expected<QList<CustomSchedule>, QString> CustomSchedule::decodeList(const QByteArray &json)
{
    return decodeStrictList(json, readSchedule);
}
