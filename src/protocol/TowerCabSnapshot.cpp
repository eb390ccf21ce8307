/*
 * Decodes the crossing-coordination JSON strictly, but lets four members be missing or null. Each
 * of those is tested with present before it is read, so an absent one leaves its optional empty.
 * decode returns the error text on failure, while decodeJSON wraps it for text input and drops the
 * reason.
 */
#include "protocol/TowerCabSnapshot.h"

#include "protocol/StrictJson.h"

namespace {

// QJsonObject gives undefined for a missing key and null for an explicit null, and both count as
// absent. A value of the wrong type counts as present, so it still reaches the strict reader.
bool present(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    return !v.isUndefined() && !v.isNull();
}

std::optional<TowerCabSnapshot::Candidate> candidate(StrictJson &r, const QJsonObject &o, QLatin1StringView key)
{
    if (!present(o, key))
        return std::nullopt;
    return r.object(o, key, [](StrictJson &r, const QJsonObject &o) {
        return TowerCabSnapshot::Candidate{r.string(o, QLatin1StringView("callsign")),
                                           r.string(o, QLatin1StringView("runway"))};
    });
}

} // namespace

std::expected<TowerCabSnapshot, QString> TowerCabSnapshot::decode(const QByteArray &json)
{
    return decodeStrict(json, [](StrictJson &r, const QJsonObject &o) {
        TowerCabSnapshot s;
        s.airport = r.string(o, QLatin1StringView("airport"));
        s.mySectorId = r.string(o, QLatin1StringView("mySectorId"));
        s.myRunways = r.strings(o, QLatin1StringView("myRunways"));
        s.partnerSectorId = r.string(o, QLatin1StringView("partnerSectorId"));
        s.partnerShortLabel = r.string(o, QLatin1StringView("partnerShortLabel"));
        s.partnerFreq = r.string(o, QLatin1StringView("partnerFreq"));
        s.partnerRunways = r.strings(o, QLatin1StringView("partnerRunways"));
        s.myNextDeparture = candidate(r, o, QLatin1StringView("myNextDeparture"));
        s.partnerNextDeparture = candidate(r, o, QLatin1StringView("partnerNextDeparture"));
        if (present(o, QLatin1StringView("reservation"))) {
            s.reservation = r.object(o, QLatin1StringView("reservation"), [](StrictJson &r, const QJsonObject &o) {
                // The values follow the member order of Reservation. The first four are all
                // strings, so swapping two would compile and mix them up silently.
                return Reservation{r.string(o, QLatin1StringView("sectorId")), r.string(o, QLatin1StringView("callsign")),
                                   r.string(o, QLatin1StringView("runway")), r.string(o, QLatin1StringView("status")),
                                   r.integer(o, QLatin1StringView("remainingSec"))};
            });
        }
        // A sent 0 is stored as 0, while null or a missing key leaves the optional empty.
        if (present(o, QLatin1StringView("partnerHeldSec")))
            s.partnerHeldSec = r.integer(o, QLatin1StringView("partnerHeldSec"));
        return s;
    });
}

// An empty text and a failed decode look the same to the caller; decode is the one to call when
// the reason matters.
std::optional<TowerCabSnapshot> TowerCabSnapshot::decodeJSON(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    auto snapshot = decode(text.toUtf8());
    if (!snapshot)
        return std::nullopt;
    return *snapshot;
}
