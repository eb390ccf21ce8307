#pragma once

#include <QString>
#include <QtGlobal>

// Tells a current answer from a stale one: every question takes a ticket naming what it was
// asked about; its answer counts only while no newer question was asked and that key still
// describes the session.
class AnswerGuard
{
public:
    struct Ticket
    {
        quint64 generation = 0;
        QString key;
    };

    Ticket ask(const QString &key) { return {++m_generation, key}; }
    bool current(const Ticket &ticket, const QString &keyNow) const
    {
        return ticket.generation == m_generation && ticket.key == keyNow;
    }
    // Every answer still outstanding becomes stale.
    void invalidate() { ++m_generation; }

private:
    quint64 m_generation = 0;
};
