/*
 * Decodes the alerts answer and picks the conflict that matters first for one aircraft; empty()
 * hands out one shared constant, so a caller can hold a reference to "no alerts" without owning
 * it.
 */
#include "protocol/ScopeAlerts.h"

#include "protocol/StrictJson.h"

using namespace Qt::StringLiterals;

const ScopeAlerts &ScopeAlerts::empty()
{
    static const ScopeAlerts value;
    return value;
}

std::expected<ScopeAlerts, QString> ScopeAlerts::fromJson(const QByteArray &json)
{
    return decodeStrict(json, [](StrictJson &r, const QJsonObject &o) {
        ScopeAlerts alerts;
        alerts.conflicts = r.objects(o, "conflicts"_L1, [](StrictJson &r, const QJsonObject &p) {
            Pair pair;
            pair.a = r.string(p, "a"_L1);
            pair.b = r.string(p, "b"_L1);
            pair.inSec = r.optNumber(p, "inSec"_L1);
            return pair;
        });
        alerts.msaw = r.strings(o, "msaw"_L1);
        return alerts;
    });
}

std::optional<ScopeAlerts::Pair> ScopeAlerts::soonestConflict(const QString &callsign) const
{
    const Pair *best = nullptr;
    double bestKey = 0;
    for (const Pair &p : conflicts) {
        if (p.a != callsign && p.b != callsign)
            continue;
        // The -1 puts a conflict without a time ahead of any countdown from 0 up: times 40, absent
        // and 12 become 40, -1 and 12, and the absent one is returned.
        const double key = p.inSec.value_or(-1.0);
        if (!best || key < bestKey) {
            best = &p;
            bestKey = key;
        }
    }
    if (!best)
        return std::nullopt;
    return *best;
}
