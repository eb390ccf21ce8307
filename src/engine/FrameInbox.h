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
    // Main thread: the oldest waiting frame (with `holdBareSnapshot`, the oldest but the bare
    // snapshot waiting). The reader is told again of what comes next.
    std::optional<QByteArray> take(bool holdBareSnapshot = false, bool *bareSnapshot = nullptr);
    bool holdsBareSnapshot() const;
    void clear();
    qsizetype size() const;
    qint64 superseded() const;

    // Whether a frame of our engine (a version byte, then the JSON text) holds a bare snapshot.
    static bool isBareSnapshotFrame(const QByteArray &frame);

private:
    mutable QMutex m_mutex;
    MessageBacklog m_backlog;
    bool m_told = false;
};
