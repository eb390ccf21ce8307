/*
 * Holds the state behind the tower views and fetches the final-approach picture without blocking.
 * `update` passes the second through `m_gate`, which decides whether a request is due, and the
 * airfield through `m_guard`, whose ticket ties the answer to the airfield asked about. The
 * callback touches the picture only when both still accept the answer.
 */
#include "engine/TowerModel.h"

#include "engine/CoreRuntime.h"

TowerModel::TowerModel(QObject *parent) : QObject(parent), m_now([] { return 0.0; }) {}

void TowerModel::setCab(const std::optional<TowerCabSnapshot> &cab)
{
    m_cab = cab;
    emit cabChanged();
}

void TowerModel::setZoom(double zoom)
{
    if (m_zoom == zoom)
        return;
    m_zoom = zoom;
    emit zoomChanged();
}

void TowerModel::setPanNm(QPointF pan)
{
    if (m_panNm == pan)
        return;
    m_panNm = pan;
    emit panNmChanged();
}

void TowerModel::setFinal(const std::optional<TowerFinal> &final)
{
    m_final = final;
    emit finalChanged();
}

void TowerModel::syncGate()
{
    if (m_sec != m_gate.lastSec()) {
        m_sec = m_gate.lastSec();
        emit secChanged();
    }
    if (m_asking != m_gate.asked()) {
        m_asking = m_gate.asked();
        emit askingChanged();
    }
}

void TowerModel::reset()
{
    setFinal(std::nullopt);
    setCab(std::nullopt);
    setZoom(1.0);
    setPanNm({});
    m_icao.reset();
    // `m_gate` is left alone, so a request in flight keeps `asking` as it was.
    m_guard.invalidate();
}

void TowerModel::update(CoreRuntime &core, const std::optional<QString> &icao, qint64 second)
{
    if (icao != m_icao) {
        // A picture still out shows the airfield left behind.
        m_icao = icao;
        m_guard.invalidate();
    }
    if (!icao) {
        setFinal(std::nullopt);
        return;
    }
    const double now = m_now();
    if (!m_gate.due(second, now)) {
        syncGate();
        return;
    }
    const quint64 flight = m_gate.start(second, now);
    // Mirrored before the call goes out, so that `asking` is published ahead of the callback's own
    // sync.
    syncGate();
    const AnswerGuard::Ticket ticket = m_guard.ask(*icao);
    core.callAsync(CoreCall::towerFinal, {*icao}, this, [this, flight, ticket](CoreAnswer answer) {
        if (!m_gate.finish(flight))
            return; // given up on: a newer request owns the flag
        syncGate();
        if (!m_guard.current(ticket, m_icao.value_or(QString())))
            return;
        if (!answer)
            return; // no answer keeps the last good picture
        // An answer that doesn't decode clears the picture, unlike a missing answer, which keeps
        // it.
        auto final = TowerFinal::decode(answer->toUtf8());
        setFinal(final ? std::optional(*final) : std::nullopt);
    });
}

void TowerModel::applyCabJson(const QString &text)
{
    setCab(TowerCabSnapshot::decodeJSON(text));
}
