// Coverage-guided fuzz target: arbitrary bytes into the server-message decoder (and the
// strict catalogue and briefing readers, which share the JSON layer). It must never crash,
// leak memory errors or hit undefined behaviour; a decode failure is a normal outcome.

#include "protocol/Briefing.h"
#include "protocol/Catalog.h"
#include "protocol/ServerMessage.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

// Reads every decoded value so the sanitizers see each field.
std::size_t touch(const ServerMessage &m)
{
    std::size_t n = 0;
    if (m.hello)
        n += m.hello->airspaceId.size() + std::size_t(m.hello->snapshotHz);
    if (m.snapshot) {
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    volatile std::size_t sink = 0;
    if (const auto m = ServerMessage::decode(text))
        sink = sink + touch(*m);
    if (const auto c = Catalog::decode(text)) {
        for (const auto &[id, facts] : c->sectors.asKeyValueRange())
            sink = sink + id.size() + facts.fields.size();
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
