#pragma once

#include "engine/MessageBacklog.h"

#include <QByteArray>
#include <QMutex>

#include <optional>

// The frames of one connection waiting for the session: filled on whichever thread reads the
// connection, emptied on the main thread, in arrival order. Each frame is looked at as it comes
// in, so a bare snapshot replaces the one still waiting before anything decodes it, and the
// reader of a flood never holds more than one picture.
class FrameInbox
{
public:
    // Any thread. True when the reader has to be told: nothing it was told of is still untaken.
    bool push(QByteArray frame);
    // Any thread: more waits than a reader keeping up could leave (snapshots are superseded, so
    // only a flood of other messages gets here). Whoever fills the inbox ends the connection;
    // the inbox is emptied then.
    bool overflowing() const;
    // Main thread: the oldest waiting frame (with `holdBareSnapshot`, the oldest but the bare
    // snapshot waiting). The reader is told again of what comes next.
    std::optional<QByteArray> take(bool holdBareSnapshot = false, bool *bareSnapshot = nullptr);
    bool holdsBareSnapshot() const;
    void clear();
    qsizetype size() const;
    qint64 superseded() const;

    // What may wait before the inbox overflows.
    static constexpr qsizetype kMaxWaiting = 10'000;
    static constexpr qint64 kMaxWaitingBytes = 128LL * 1024 * 1024;
    // The reason a connection ends with when its inbox overflows.
    static QString overflowReason();

    // Whether a frame of our engine (a version byte, then the JSON text) holds a bare snapshot.
    static bool isBareSnapshotFrame(const QByteArray &frame);

private:
    mutable QMutex m_mutex;
    MessageBacklog m_backlog;
    bool m_told = false;
};
