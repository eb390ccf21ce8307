#pragma once

#include <QtGlobal>

// One request in flight at a time, with a bounded wait: a request that has not answered
// after `limitSec` (wall seconds) is given up, so a core that never answers cannot block
// later requests for good; the late answer is then dropped.
class InFlight
{
public:
    static constexpr double defaultLimitSec = 5.0;

    explicit InFlight(double limitSec = defaultLimitSec) : m_limitSec(limitSec) {}

    // A request is in flight (as last checked).
    bool asked() const { return m_asked; }
    // Whether a request is in flight at `now`; gives up an overdue one first.
    bool busy(double now)
    {
        if (m_asked && now - m_since >= m_limitSec)
            cancel();
        return m_asked;
    }
    // Starts a request; its answer must show the ticket to finish().
    quint64 start(double now)
    {
        m_asked = true;
        m_since = now;
        return ++m_ticket;
    }
    // The answer of request `ticket` arrived: true when it is still the one in flight (and
    // clears it), false for an answer given up on or replaced.
    bool finish(quint64 ticket)
    {
        if (!m_asked || ticket != m_ticket)
            return false;
        m_asked = false;
        return true;
    }
    // Forgets the request in flight; its answer will be dropped.
    void cancel()
    {
        m_asked = false;
        ++m_ticket;
    }

private:
    double m_limitSec;
    double m_since = 0;
    bool m_asked = false;
    quint64 m_ticket = 0;
};
