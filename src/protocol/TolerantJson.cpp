#include "protocol/TolerantJson.h"

#include <cmath>

std::optional<qint64> TolerantJson::wholeNumber(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    // Two different fallbacks tell a stored whole number from a refusal without ever
    // casting an out-of-range double (undefined behaviour).
    const qint64 a = v.toInteger(0);
    const qint64 b = v.toInteger(1);
    if (a != b)
        return std::nullopt;
    return a;
}

QStringList TolerantJson::texts(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    if (!v.isArray())
        return {};
    const QJsonArray items = v.toArray();
    QStringList out;
    out.reserve(items.size());
    for (const QJsonValue &item : items) {
        if (!item.isString())
            return {};
        out.append(item.toString());
    }
    return out;
}

QString TolerantJson::notAnObject(const char *record)
{
    return QStringLiteral("The %1 isn't a JSON object.").arg(QLatin1StringView(record));
}
