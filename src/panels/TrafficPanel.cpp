#include "panels/TrafficPanel.h"

#include "engine/EngineSession.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

QList<AircraftState> TrafficPanel::inbound(const EngineSession &session)
{
    const QStringList &held = session.mySectorIds();
    const QSet<QString> mine(held.cbegin(), held.cend());
    if (mine.isEmpty())
        return {};

    struct Entry
    {
        double key;
        const AircraftState *aircraft;
    };
    QList<Entry> kept;
    for (const AircraftState &a : session.aircraft()) {
        if (!a.phase.isEmpty() || session.isMine(a))
            continue;
        if (a.handoffState == "offered"_L1 && mine.contains(a.handoffTo))
            continue;
        if (!session.vfrTraffic() && a.flightRules == "VFR"_L1)
            continue;
        const bool pointedOut = mine.contains(a.pointOutTo);
        if (!pointedOut && !mine.contains(a.nextSectorId))
            continue;
        // A distance that is no number sorts last rather than breaking the sort's order.
        const double distance = std::isnan(a.nextInNm) ? std::numeric_limits<double>::infinity() : a.nextInNm;
        kept.append({pointedOut ? -1.0 : distance, &a});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Entry &x, const Entry &y) { return x.key < y.key; });

    QList<AircraftState> out;
    out.reserve(kept.size());
    for (const Entry &e : kept)
        out.append(*e.aircraft);
    return out;
}
