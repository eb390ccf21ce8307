#pragma once

#include "engine/MessageBacklog.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <optional>

// Server-message texts waiting to be decoded, in arrival order. The main thread only hands
// texts in as they are; the decoding thread converts and looks at them, and a bare snapshot
// replaces the one still waiting there, so what a flood costs never lands on the main thread.
// One taker at a time.
class DecodeInbox
{
public:
    // Main thread.
    void push(QString json);
    // A message and the backlog's generation it was handed in under.
    struct Taken
    {
        QByteArray json;
        quint64 generation;
    };
    // Decoding thread: sorts what came in, then hands out the oldest waiting message.
    std::optional<Taken> take();
    // Decoding thread: what came in meanwhile, sorted, so a flood waits as one picture.
    void sort();
    // Anything pushed before is gone, also what a take under way is sorting; what was taken
    // before belongs to an older generation.
    void clear();
    quint64 generation() const;
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    qint64 superseded() const;

private:
    mutable QMutex m_mutex;
    QList<QString> m_incoming;
    MessageBacklog m_sorted;
    quint64 m_generation = 0;
};
