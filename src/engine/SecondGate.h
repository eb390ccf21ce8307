#pragma once

#include "engine/InFlight.h"

// At most one request per whole world second, and one in flight (with the bounded wait of InFlight).
class SecondGate
{
public:
    explicit SecondGate(double limitSec = InFlight::defaultLimitSec) : m_inFlight(limitSec) {}

    // The world second of the last request; -1 before the first.
    qint64 lastSec() const { return m_sec; }
    bool asked() const { return m_inFlight.asked(); }

    // Whether a request for world second `sec` may start at wall time `now`.
    bool due(qint64 sec, double now) { return !m_inFlight.busy(now) && m_sec != sec; }
    quint64 start(qint64 sec, double now)
    {
        m_sec = sec;
        return m_inFlight.start(now);
    }
    bool finish(quint64 ticket) { return m_inFlight.finish(ticket); }
    // The next refresh asks again, whatever the second.
    void forceNext() { m_sec = -1; }
    void cancel() { m_inFlight.cancel(); }

private:
    qint64 m_sec = -1;
    InFlight m_inFlight;
};
