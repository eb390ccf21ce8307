#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

// What the session needs of a WebSocket to an engine: open it, send binary messages, close
// it, and hear that it opened, received a frame or ended. The hosted WebSocket client is
// adapted to it; tests put a fake in its place. Main thread only.
class EngineSocket : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~EngineSocket() override = default;

    std::function<void()> onOpen;
    std::function<void(const QByteArray &)> onFrame;
    std::function<void(const QString &)> onClose;

    virtual void open() = 0;
    // One binary message; dropped when the connection is gone.
    virtual void send(const QByteArray &bytes) = 0;
    // Ends the connection at the owner's wish; no onClose follows.
    virtual void close() = 0;
};
