/*
 * Texts pass through two queues under one mutex: push appends the raw strings, and sort, called by
 * take or on its own, turns them into UTF-8 bytes and moves them to the backlog that take hands
 * out from. A generation number, raised by clear, travels with each taken message, so that work
 * begun before a clear can be told from later work.
 */
#include "engine/DecodeInbox.h"

#include "protocol/ServerMessage.h"

#include <QMutexLocker>

void DecodeInbox::push(QString json)
{
    QMutexLocker lock(&m_mutex);
    m_incoming.append(std::move(json));
}

std::optional<DecodeInbox::Taken> DecodeInbox::take()
{
    sort();
    QMutexLocker lock(&m_mutex);
    std::optional<QByteArray> json = m_sorted.take();
    if (!json)
        return std::nullopt;
    // Read under the same lock as the message, so no clear can fall between the two.
    return Taken{std::move(*json), m_generation};
}

quint64 DecodeInbox::generation() const
{
    QMutexLocker lock(&m_mutex);
    return m_generation;
}

void DecodeInbox::sort()
{
    QList<QString> incoming;
    quint64 generation = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (m_incoming.isEmpty())
            return;
        incoming.swap(m_incoming);
        generation = m_generation;
    }
    // Converted and looked at without the lock: the main thread keeps handing texts in.
    QList<std::pair<QByteArray, bool>> sorted;
    sorted.reserve(incoming.size());
    for (QString &json : incoming) {
        QByteArray bytes = json.toUtf8();
        json.clear();
        const bool bare = ServerMessage::isBareSnapshot(bytes);
        sorted.append({std::move(bytes), bare});
    }
    QMutexLocker lock(&m_mutex);
    // A clear during the conversion has raised the number, say from 3 to 4; the batch is then
    // dropped instead of refilling the emptied backlog.
    if (generation == m_generation) {
        for (auto &[bytes, bare] : sorted)
            m_sorted.push(std::move(bytes), bare);
    }
}

void DecodeInbox::clear()
{
    QMutexLocker lock(&m_mutex);
    m_incoming.clear();
    m_sorted.clear();
    ++m_generation;
}

qsizetype DecodeInbox::size() const
{
    QMutexLocker lock(&m_mutex);
    return m_incoming.size() + m_sorted.size();
}

qint64 DecodeInbox::superseded() const
{
    QMutexLocker lock(&m_mutex);
    return m_sorted.superseded();
}
