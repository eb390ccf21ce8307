/*
 * Sends requests to the core and stores the answers through setters that announce changes. Alerts,
 * surface frames and surface loads each have a gate: start hands out a ticket, and finish must
 * accept it before the answer is used. Seat marks and the focus ring use guard tickets made from a
 * key instead. refreshSurface steers the surface: loadSurface brings the geometry for the seat's
 * airfield first, and once that is in place fetchSurfaceFrame keeps its moving part up to date.
 */
#include "engine/EngineSession.h"

#include "protocol/JsonText.h"
#include "protocol/SurfaceMapData.h"

#include <cmath>

// Pictures the core works out for the scope and the ground radar: alerts, seat marks, the
// focus ring, the airport surface and its per-second frame. Each refresh decides by itself
// whether a core call is due; every answer is checked against what was asked before it is
// kept, so an answer for another position, airfield or selection is dropped.

namespace {

// The whole world second of `t`, truncated toward zero.
qint64 wholeSecond(double t)
{
    // Converting a double outside the integer's range is undefined, so such values become 0.
    // Otherwise 59.9 gives 59 and -0.5 gives 0.
    if (!std::isfinite(t) || std::abs(t) > 9.0e15)
        return 0;
    return qint64(std::trunc(t));
}

// A missing answer becomes empty bytes, so callers handle it on the same path as text that can't
// be parsed.
QByteArray bytesOf(const CoreAnswer &answer)
{
    return answer ? answer->toUtf8() : QByteArray();
}

} // namespace

void EngineSession::setAlerts(const ScopeAlerts &alerts)
{
    m_alerts = alerts;
    emit alertsChanged();
}

void EngineSession::setFocusRing(const std::optional<FocusRingInfo> &ring)
{
    assignSkip(m_focusRing, ring, &EngineSession::focusRingChanged);
}

void EngineSession::setSeatMarks(const SeatMarks &marks)
{
    m_seatMarks = marks;
    emit seatMarksChanged();
}

void EngineSession::setSurface(std::shared_ptr<const SurfaceGeometry> surface)
{
    m_surface = std::move(surface);
    emit surfaceChanged();
}

void EngineSession::setSurfaceInfo(const SurfaceFrameInfo &info)
{
    m_surfaceInfo = info;
    emit surfaceInfoChanged();
}

void EngineSession::setSurfaceLoading(const std::optional<QString> &icao)
{
    assignSkip(m_surfaceLoading, icao, &EngineSession::surfaceLoadingChanged);
}

void EngineSession::refreshAlerts()
{
    const qint64 s = wholeSecond(m_worldTimeSec);
    if (!m_alertGate.due(s, m_wallNow()))
        return;
    if (m_mySectorIds.isEmpty()) {
        // setAlerts emits even for an equal value; the comparison avoids a signal on each due pass
        // without sectors.
        if (!(m_alerts == ScopeAlerts::empty()))
            setAlerts(ScopeAlerts::empty());
        return;
    }
    // The same text is the argument and the later check, so a change of sectors while the core
    // works is noticed.
    const QString ids = jsonText(m_mySectorIds);
    const quint64 ticket = m_alertGate.start(s, m_wallNow());
    m_core.callAsync(CoreCall::alerts, {ids}, this, [this, ticket, ids](CoreAnswer answer) {
        // finish comes first so that the ticket is handed in even when the sectors have changed.
        // An answer that can't be parsed leaves the earlier alerts standing.
        if (!m_alertGate.finish(ticket) || jsonText(m_mySectorIds) != ids)
            return;
        if (auto alerts = ScopeAlerts::fromJson(bytesOf(answer)))
            setAlerts(*alerts);
    });
}

void EngineSession::refreshSurface()
{
    const auto seat = seatField();
    // Only ground and tower seats have a surface. Leaving one clears both geometry and frame, with
    // signals only where something was held.
    if (!seat) {
        if (m_surface)
            setSurface(nullptr);
        if (!(m_surfaceInfo == SurfaceFrameInfo::empty()))
            setSurfaceInfo(SurfaceFrameInfo::empty());
        return;
    }
    const QString icao = seat->first;
    const double now = m_wallNow();
    // With this airfield's geometry in hand, only the frame needs asking for, and only when the
    // gate says it is due.
    if (m_surface && m_surface->icao == icao) {
        const qint64 s = wholeSecond(m_worldTimeSec);
        if (!m_surfaceGate.due(s, now))
            return;
        fetchSurfaceFrame(icao, seat->second == SeatKind::tower ? 6 : 0, m_surfaceGate.start(s, now));
        return;
    }
    // The old frame is cleared at once, while the old geometry stays in m_surface until the new
    // one arrives.
    if (!(m_surfaceInfo == SurfaceFrameInfo::empty()))
        setSurfaceInfo(SurfaceFrameInfo::empty());
    // Stops repeat loads for the same airfield. A different airfield passes and starts its own
    // load.
    if (m_surfaceLoading == icao && m_surfaceLoad.busy(now))
        return;
    // The projection comes from the map. Without one nothing is marked as loading, so a later
    // refresh can try again.
    if (!m_map)
        return;
    setSurfaceLoading(icao);
    loadSurface(icao, m_map->projection);
}

void EngineSession::fetchSurfaceFrame(const QString &icao, qint64 kind, quint64 ticket)
{
    const QString selected = m_surfaceSelected;
    m_core.callAsync(CoreCall::surfaceFrame, {icao, kind, selected}, this, [this, ticket, icao, selected](CoreAnswer answer) {
        if (!m_surfaceGate.finish(ticket))
            return;
        // The seat may have changed while the core worked, so it is looked up afresh rather than
        // captured.
        const auto seat = seatField();
        if (!seat || seat->first != icao)
            return;
        if (m_surfaceSelected != selected) {
            // The frame carries the old selection's path: ask again for the new one.
            refreshSurface();
            return;
        }
        if (auto info = SurfaceFrameInfo::fromJson(bytesOf(answer)))
            setSurfaceInfo(*info);
    });
}

void EngineSession::loadSurface(const QString &icao, const NMProjection &projection)
{
    const quint64 ticket = m_surfaceLoad.start(m_wallNow());
    m_core.callAsync(CoreCall::surfaceMap, {icao}, this, [this, ticket, icao, projection](CoreAnswer answer) {
        // Superseded by a load for another airfield, or given up on: nothing of ours.
        if (!m_surfaceLoad.finish(ticket))
            return;
        // Cleared before the seat and data checks, so that a failed or unwanted load doesn't leave
        // the airfield marked as loading.
        setSurfaceLoading(std::nullopt);
        const auto seat = seatField();
        if (!seat || seat->first != icao)
            return;
        auto data = SurfaceMapData::fromJson(bytesOf(answer));
        if (!data) {
            setLastMessage(QStringLiteral("No airport surface for %1 yet.").arg(icao));
            return;
        }
        // The projection was captured with the request, so the geometry uses the one from the
        // moment of asking.
        setSurface(std::make_shared<const SurfaceGeometry>(*data, projection));
    });
}

void EngineSession::selectSurfaceAircraft(const QString &callsign)
{
    if (callsign == m_surfaceSelected)
        return;
    m_surfaceSelected = callsign;
    emit surfaceSelectedChanged();
    // The world second may not have moved since the last frame, so the gate is told to let this
    // request through.
    m_surfaceGate.forceNext();
    refreshSurface();
}

QJsonArray EngineSession::seatMarksPositions() const
{
    QJsonArray out;
    for (const OpenPosition &p : m_positions) {
        out.append(QJsonObject{{QStringLiteral("id"), p.id},
                               {QStringLiteral("label"), p.label},
                               {QStringLiteral("freq"), p.freq},
                               {QStringLiteral("sectorIds"), QJsonArray::fromStringList(p.sectorIds)}});
    }
    return out;
}

// Covers the player's sectors and each position's id, label and sectors. Order counts: the same
// positions listed differently give another key.
QString EngineSession::seatMarksKeyFor() const
{
    QJsonArray signatures;
    for (const OpenPosition &p : m_positions)
        signatures.append(p.id + QLatin1Char('|') + p.label + QLatin1Char('|') + jsonText(p.sectorIds));
    return jsonText(QJsonArray{QJsonArray::fromStringList(m_mySectorIds), signatures});
}

void EngineSession::refreshSeatMarks()
{
    const QString key = seatMarksKeyFor();
    if (key == m_seatMarksKey)
        return;
    // Stored before the request, because the callback compares its ticket with this field.
    m_seatMarksKey = key;
    // Whatever is still on its way was asked for other inputs.
    const AnswerGuard::Ticket ticket = m_seatMarksGuard.ask(key);
    // The guard has already been asked, so an earlier answer can't bring marks back after the
    // player's last sector is gone.
    if (m_mySectorIds.isEmpty()) {
        setSeatMarks(SeatMarks::empty());
        return;
    }
    m_core.callAsync(CoreCall::seatMarks, {jsonText(m_mySectorIds), jsonText(seatMarksPositions())}, this,
                     [this, ticket](CoreAnswer answer) {
                         if (!m_seatMarksGuard.current(ticket, m_seatMarksKey))
                             return;
                         if (auto marks = SeatMarks::fromJson(bytesOf(answer)))
                             setSeatMarks(*marks);
                     });
}

void EngineSession::refreshFocusRing(const QStringList &newSectorIds)
{
    // Asking comes before the empty check, so that clearing the ring also outdates a request still
    // on its way.
    const AnswerGuard::Ticket ticket = m_focusRingGuard.ask(jsonText(newSectorIds));
    if (newSectorIds.isEmpty()) {
        setFocusRing(std::nullopt);
        return;
    }
    m_core.callAsync(CoreCall::focusRing, {ticket.key}, this, [this, ticket](CoreAnswer answer) {
        if (!m_focusRingGuard.current(ticket, ticket.key))
            return;
        // A missing answer is read as JSON null. Unlike alerts and seat marks, a result without a
        // ring clears the old one.
        const auto ring = FocusRingInfo::fromJson(answer.value_or(QStringLiteral("null")).toUtf8());
        setFocusRing(ring ? std::optional(*ring) : std::nullopt);
    });
}
