/*
 * Puts a mutex around a MessageBacklog, so one thread can fill it while another empties it. push
 * asks for a notice only if none is outstanding, and take clears that mark; frames left untaken
 * bring no notice until the next push.
 */
#include "engine/FrameInbox.h"

#include "protocol/ServerMessage.h"

#include <QMutexLocker>

bool FrameInbox::isBareSnapshotFrame(const QByteArray &frame)
{
    // The size test keeps front() off an empty frame and turns down a lone version byte.
    return frame.size() > 1 && frame.front() == '\x01' && ServerMessage::isBareSnapshot(QByteArrayView(frame).sliced(1));
}

bool FrameInbox::push(QByteArray frame)
{
    // Looked at outside the lock: the main thread takes meanwhile.
    const bool bare = isBareSnapshotFrame(frame);
    QMutexLocker lock(&m_mutex);
    m_backlog.push(std::move(frame), bare);
    // Two pushes without a take between them return true, then false.
    return !std::exchange(m_told, true);
}

bool FrameInbox::overflowing() const
{
    QMutexLocker lock(&m_mutex);
    return m_backlog.size() > kMaxWaiting || m_backlog.bytes() > kMaxWaitingBytes;
}

QString FrameInbox::overflowReason()
{
    return QStringLiteral("The engine sent messages faster than they could be read (over %L1 waiting).").arg(kMaxWaiting);
}

std::optional<QByteArray> FrameInbox::take(bool holdBareSnapshot, bool *bareSnapshot)
{
    QMutexLocker lock(&m_mutex);
    m_told = false;
    return m_backlog.take(holdBareSnapshot, bareSnapshot);
}

bool FrameInbox::holdsBareSnapshot() const
{
    QMutexLocker lock(&m_mutex);
    return m_backlog.holdsBareSnapshot();
}

void FrameInbox::clear()
{
    QMutexLocker lock(&m_mutex);
    m_backlog.clear();
}

qsizetype FrameInbox::size() const
{
    QMutexLocker lock(&m_mutex);
    return m_backlog.size();
}

qint64 FrameInbox::superseded() const
{
    QMutexLocker lock(&m_mutex);
    return m_backlog.superseded();
}
