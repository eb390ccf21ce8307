#include "protocol/Rating.h"

#include "protocol/StrictJson.h"

std::expected<QList<Rating>, QString> Rating::decodeList(const QByteArray &json)
{
    return decodeStrictList(json, [](StrictJson &r, const QJsonObject &o) {
        Rating x;
        x.code = r.string(o, QLatin1StringView("code"));
        x.title = r.string(o, QLatin1StringView("title"));
        x.minPoints = r.integer(o, QLatin1StringView("minPoints"));
        x.badgeColor = r.string(o, QLatin1StringView("badgeColor"));
        x.endorsements = r.strings(o, QLatin1StringView("endorsements"));
        return x;
    });
}
