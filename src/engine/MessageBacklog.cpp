#include "engine/MessageBacklog.h"

void MessageBacklog::push(QByteArray bytes, bool bareSnapshot)
{
    if (bareSnapshot) {
        // At most one waits at any time, so one look suffices.
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            if (m_items[i].bareSnapshot) {
                m_items.removeAt(i);
                ++m_superseded;
                break;
            }
        }
    }
    m_items.append({std::move(bytes), bareSnapshot});
}

std::optional<QByteArray> MessageBacklog::take()
{
    if (m_items.isEmpty())
        return std::nullopt;
    return m_items.takeFirst().bytes;
}
