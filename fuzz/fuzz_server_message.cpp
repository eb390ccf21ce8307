// Coverage-guided fuzz target: arbitrary bytes into the server-message decoder (and the
// strict catalogue and briefing readers, which share the JSON layer). It must never crash,
// leak memory errors or hit undefined behaviour; a decode failure is a normal outcome.

#include "protocol/Briefing.h"
#include "protocol/Catalog.h"
#include "protocol/ServerMessage.h"
#include "protocol/SnapshotReader.h"

#include <QByteArray>
#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Reads every decoded value so the sanitizers see each field.
std::size_t touch(const ServerMessage &m)
{
    // The sum itself means nothing and may wrap, which is well defined for an unsigned type; it
    // only gives each read a use, so the caller can feed it to its sink.
    std::size_t n = 0;
    if (m.hello)
        n += m.hello->airspaceId.size() + std::size_t(m.hello->snapshotHz);
    if (m.snapshot) {
        // The altitude, like the wind speed below, is compared with zero instead of being cast,
        // because casting a floating-point value outside the integer's range would itself be
        // undefined behaviour and look like a decoder fault.
        for (const AircraftState &a : m.snapshot->aircraft)
            n += a.callsign.size() + std::size_t(a.squawk) + (a.handoffDue ? 1 : 0) + std::size_t(a.altFt != 0);
        for (const AirportWeather &w : m.snapshot->airports)
            n += w.icao.size() + (w.wind ? std::size_t(w.wind->kts != 0) : 0);
    }
    if (m.sectorState) {
        for (const SectorInfo &s : m.sectorState->sectors)
            n += s.workedBy.size() + std::size_t(s.aircraftCount);
        for (const OpenPosition &p : m.sectorState->positions)
            n += std::size_t(p.sectorIds.size());
    }
    if (m.seat)
        n += std::size_t(m.seat->sectorIds.size());
    if (m.transmission)
        n += m.transmission->text.size();
    if (m.commandResult)
        n += std::size_t(m.commandResult->seq);
    if (m.notice)
        n += m.notice->text.size();
    if (m.landline)
        n += std::size_t(m.landline->seq);
    if (m.advice)
        n += m.advice->json.size();
    if (m.prewarm)
        n += std::size_t(m.prewarm->doneMin + m.prewarm->totalMin);
    return n;
}

// Compares bits first, so a NaN equals a NaN with the same bits, which == would deny. Zeros must
// match in sign: for 0.0 and -0.0 the bytes differ and the a != 0 test rejects the == match, so a
// decoder that loses the minus sign is caught.
bool sameReal(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (a == b && a != 0);
}

// The fields that the differential check compares. A field of AircraftState that is not listed
// here can differ between the two decoders without being noticed, so a new field has to be added
// by hand.
#define QF_AIRCRAFT_FIELDS(X)                                                                      \
    X(id) X(callsign) X(type) X(lat) X(lon) X(altFt) X(hdgDeg) X(iasKts) X(vsFpm) X(origin)      \
    X(destination) X(squawk) X(ownerSectorId) X(assignedAltFt) X(procedureLabel) X(phase)          \
    X(phaseLabel) X(nextSectorId) X(handoffDue) X(overdueSec) X(sopNote) X(pointOutTo)            \
    X(handoffState) X(handoffTo) X(flightRules) X(ident) X(nextInNm) X(inheritedBy) X(stand)      \
    X(assignedHdgDeg) X(assignedKts) X(approachRunway) X(staSec) X(staRunway) X(coordination)     \
    X(coordinationWith) X(runway) X(releaseState) X(releaseTo) X(stopReason) X(crossRunway)

// For two doubles the plain overload below wins over the template, so they go through sameReal;
// every other type, an optional holding a double included, is compared with its own ==.
template<typename T>
bool same(const T &a, const T &b) { return a == b; }
bool same(double a, double b) { return sameReal(a, b); }

bool sameAircraft(const AircraftState &a, const AircraftState &b)
{
#define QF_SAME(f) if (!same(a.f, b.f)) return false;
    QF_AIRCRAFT_FIELDS(QF_SAME)
#undef QF_SAME
    return true;
}

// The list sizes are compared before the loops, so an index valid in a is also valid in b. Order
// counts: the same aircraft in a different sequence is a mismatch.
bool sameSnapshot(const WorldSnapshot &a, const WorldSnapshot &b)
{
    if (!sameReal(a.worldTimeSec, b.worldTimeSec) || a.aircraft.size() != b.aircraft.size()
        || a.airports.size() != b.airports.size())
        return false;
    for (qsizetype i = 0; i < a.aircraft.size(); ++i)
        if (!sameAircraft(a.aircraft.at(i), b.aircraft.at(i)))
            return false;
    for (qsizetype i = 0; i < a.airports.size(); ++i) {
        const AirportWeather &x = a.airports.at(i), &y = b.airports.at(i);
        // The has_value comparison has to come before the wind values: once it has passed, x.wind
        // being set means y.wind is set too, and both can be dereferenced.
        if (x.icao != y.icao || x.runwaysInUse != y.runwaysInUse || !sameReal(x.gustKts, y.gustKts)
            || !sameReal(x.altimeterInhg, y.altimeterInhg) || x.wind.has_value() != y.wind.has_value()
            || (x.wind && (!sameReal(x.wind->fromDeg, y.wind->fromDeg) || !sameReal(x.wind->kts, y.wind->kts))))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // fromRawData does not copy, so text is a view of the fuzzer's buffer and must not outlive
    // this call.
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    // Volatile, so the compiler cannot drop the reads that feed it.
    volatile std::size_t sink = 0;
    if (const auto m = ServerMessage::decode(text))
        sink = sink + touch(*m);
    // Differential check: where the snapshot fast path answers, the general decoder must agree.
    if (const auto fast = SnapshotReader::tryDecode(text)) {
        // Text that is not a JSON object becomes an error here, so a fast path that accepts such
        // text ends in the abort below. The check runs one way only: the fast path may decline any
        // input.
        const QJsonDocument doc = QJsonDocument::fromJson(text);
        const auto general = doc.isObject() ? ServerMessage::fromJson(doc.object())
                                            : std::expected<ServerMessage, QString>(std::unexpected(QString()));
        if (!general || !general->snapshot || !sameSnapshot(*fast->snapshot, *general->snapshot))
            std::abort();
    }
    if (const auto c = Catalog::decode(text)) {
        for (const auto &[id, facts] : c->sectors.asKeyValueRange())
            sink = sink + id.size() + facts.fields.size();
        // Each sector id from the decoded catalogue becomes a position of its own, so the grouping
        // below runs on ids that come straight from the input, for every seat kind.
        QList<OpenPosition> positions;
        for (const QString &id : c->sectors.keys())
            positions.append(OpenPosition{id, id, {}, {id}, 1, QStringLiteral("computer")});
        for (SeatKind k : allSeatKinds)
            for (const PositionGroup &g : c->positionGroups(k, positions))
                sink = sink + std::size_t(g.positionCount());
    }
    if (const auto b = Briefing::decode(text))
        sink = sink + std::size_t(b->pieces.size());
    return 0;
}
