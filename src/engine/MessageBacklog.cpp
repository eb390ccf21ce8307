/*
 * Queues messages in arrival order and keeps a running total of their sizes. push drops the older
 * bare snapshot before it appends the new one; take scans from the front, so a snapshot held back
 * keeps its place.
 */
#include "engine/MessageBacklog.h"

#include <algorithm>

void MessageBacklog::push(QByteArray bytes, bool bareSnapshot)
{
    if (bareSnapshot) {
        // At most one waits at any time, so one look suffices.
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            if (m_items[i].bareSnapshot) {
                m_bytes -= m_items[i].bytes.size();
                m_items.removeAt(i);
                ++m_superseded;
                break;
            }
        }
    }
    // Counted before the move on the next line, which may leave `bytes` empty.
    m_bytes += bytes.size();
    m_items.append({std::move(bytes), bareSnapshot});
}

std::optional<QByteArray> MessageBacklog::take(bool holdBareSnapshot, bool *bareSnapshot)
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (holdBareSnapshot && m_items[i].bareSnapshot)
            continue;
        if (bareSnapshot)
            *bareSnapshot = m_items[i].bareSnapshot;
        m_bytes -= m_items[i].bytes.size();
        return m_items.takeAt(i).bytes;
    }
    return std::nullopt;
}

bool MessageBacklog::holdsBareSnapshot() const
{
    return std::any_of(m_items.cbegin(), m_items.cend(), [](const Item &item) { return item.bareSnapshot; });
}
