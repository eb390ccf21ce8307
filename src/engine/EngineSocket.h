#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class FrameInbox;

// What the session needs of a WebSocket to an engine: open it, send binary messages, close
// it, and hear that it opened, received a frame or ended. The hosted WebSocket client is
// adapted to it; tests put a fake in its place. Main thread only, apart from what a socket
// that reads on a thread of its own does with the inbox handed to readInto().
class EngineSocket : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~EngineSocket() override = default;

    std::function<void()> onOpen;
    std::function<void(const QByteArray &)> onFrame;
    std::function<void(const QString &)> onClose;

    // Frames from now on go to `inbox` instead of onFrame, pushed on the thread that reads the
    // connection; `ready` runs on the main thread when the inbox has news. False from a socket
    // that reads on the main thread: its frames keep coming through onFrame.
    virtual bool readInto(std::shared_ptr<FrameInbox> inbox, std::function<void()> ready)
    {
        Q_UNUSED(inbox);
        Q_UNUSED(ready);
        return false;
    }

    virtual void open() = 0;
    // One binary message; dropped when the connection is gone.
    virtual void send(const QByteArray &bytes) = 0;
    // Ends the connection at the owner's wish; no onClose follows.
    virtual void close() = 0;
};
