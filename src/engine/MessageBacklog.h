#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// Server messages waiting for their turn, in arrival order. A bare snapshot replaces the bare
// snapshot still waiting (it says everything the older one said), so while a slow step works
// the backlog holds at most one of them and the picture is never older than one step.
// Main thread only.
class MessageBacklog
{
public:
    void push(QByteArray bytes, bool bareSnapshot);
    // The oldest waiting message; with `holdBareSnapshot`, the oldest other than the bare
    // snapshot waiting, which keeps waiting (as if a newer one had replaced it now).
    std::optional<QByteArray> take(bool holdBareSnapshot = false, bool *bareSnapshot = nullptr);
    bool holdsBareSnapshot() const;
    void clear()
    {
        m_items.clear();
        m_bytes = 0;
    }
    qsizetype size() const { return m_items.size(); }
    // The bytes of every waiting message.
    qint64 bytes() const { return m_bytes; }
    bool isEmpty() const { return m_items.isEmpty(); }
    // Bare snapshots replaced before their turn, since construction.
    qint64 superseded() const { return m_superseded; }

private:
    struct Item
    {
        QByteArray bytes;
        bool bareSnapshot;
    };
    QList<Item> m_items;
    qint64 m_superseded = 0;
    qint64 m_bytes = 0;
};
