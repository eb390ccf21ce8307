#pragma once

#include "engine/AnswerGuard.h"
#include "engine/SecondGate.h"
#include "protocol/TowerCabSnapshot.h"
#include "protocol/TowerFinal.h"

#include <QObject>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

class CoreRuntime;

// What the tower views show: the final-approach picture of the player's airfield (asked from
// the core at most once a world second while a tower seat is held), the last tower-cab
// snapshot the engine pushed, and the inset's zoom and pan.
class TowerModel : public QObject
{
    Q_OBJECT
public:
    explicit TowerModel(QObject *parent = nullptr);

    // Notifies on every write.
    const std::optional<TowerFinal> &final() const { return m_final; }
    const std::optional<TowerCabSnapshot> &cab() const { return m_cab; }
    void setCab(const std::optional<TowerCabSnapshot> &cab);
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    // Nautical miles, x east and y north, added to the inset's default centre.
    QPointF panNm() const { return m_panNm; }
    void setPanNm(QPointF pan);
    qint64 sec() const { return m_sec; }
    bool asking() const { return m_asking; }

    // Wall seconds for the bounded wait of a request in flight; the session gives its clock
    // (without one a request waits for its answer however long it takes).
    void setClock(std::function<double()> now) { m_now = std::move(now); }

    // Clears the picture and the cab snapshot; zoom 1, no pan. A picture still being asked
    // for is dropped when it comes.
    virtual void reset();
    // `icao`: the airfield of a tower seat, none on any other seat (which clears the picture).
    virtual void update(CoreRuntime &core, const std::optional<QString> &icao, qint64 second);
    // The text of a "tower_cab" notice; an empty or unreadable one clears the cab snapshot.
    virtual void applyCabJson(const QString &text);

signals:
    void finalChanged();
    void cabChanged();
    void zoomChanged();
    void panNmChanged();
    void secChanged();
    void askingChanged();

private:
    void setFinal(const std::optional<TowerFinal> &final);
    // Mirrors the gate's second and in-flight flag into the observable fields.
    void syncGate();

    std::optional<TowerFinal> m_final;
    std::optional<TowerCabSnapshot> m_cab;
    double m_zoom = 1.0;
    QPointF m_panNm;
    qint64 m_sec = -1;
    bool m_asking = false;

    std::optional<QString> m_icao;
    std::function<double()> m_now;
    SecondGate m_gate;
    AnswerGuard m_guard;
};
