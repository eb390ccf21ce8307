#include "tower/XPlaneTower.h"

#include <QHash>

std::optional<XPlaneTower::Cab> XPlaneTower::cab(const QString &icao)
{
    static const QHash<QString, Cab> cabs{
        {QStringLiteral("KSAN"),
         {QStringLiteral("San Diego Tower"), 32.736507, -117.187975, 200, 200, QStringLiteral("Signature FBO"), 32.7336,
          -117.1897}},
    };
    const auto it = cabs.constFind(icao);
    if (it == cabs.cend())
        return std::nullopt;
    return *it;
}
