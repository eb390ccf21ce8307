/*
 * Decodes a focus ring through decodeStrict, with a lambda that reads the three numbers in member
 * order.
 */
#include "protocol/FocusRingInfo.h"

#include "protocol/StrictJson.h"

using namespace Qt::StringLiterals;

std::expected<FocusRingInfo, QString> FocusRingInfo::fromJson(const QByteArray &json)
{
    return decodeStrict(json, [](StrictJson &r, const QJsonObject &o) {
        return FocusRingInfo{r.number(o, "lat"_L1), r.number(o, "lon"_L1),
                             r.number(o, "radiusNm"_L1)};
    });
}
