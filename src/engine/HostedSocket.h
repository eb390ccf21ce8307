#pragma once

#include "engine/EngineSocket.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>

class QWebSocket;

// One WebSocket connection to an engine outside the app: the local engine process or the
// hosted server. Binary messages only; the bytes are the core's business, not ours.
// The connection counts as open once the server has answered a ping. The end of a
// connection is reported at most once, through onClose, unless the owner closed it.
// Lives on the main thread; every callback runs there. Owners should delete a socket with
// deleteLater() when they drop it from inside one of its callbacks.
class HostedSocket : public EngineSocket
{
    Q_OBJECT
public:
    static constexpr quint64 maxMessageBytes = 16 * 1024 * 1024;
    static constexpr std::chrono::milliseconds defaultOpenTimeout{20'000};

    explicit HostedSocket(const QUrl &url, QObject *parent = nullptr);
    ~HostedSocket() override;

    // onOpen, onFrame and onClose are set by the owner before open().

    QUrl url() const { return m_url; }
    bool isClosed() const { return m_closed; }
    bool isOpen() const { return m_open && !m_closed; }

    // How long open() may take, from the first byte to the pong. A server that accepts the
    // connection but never answers would otherwise leave the session connecting forever.
    void setOpenTimeout(std::chrono::milliseconds timeout) { m_openTimeout = timeout; }

    // Connects; called once per socket.
    void open() override;
    // Sends one binary message; nothing without a live connection.
    void send(const QByteArray &bytes) override;
    // Ends the connection at the owner's wish (close code 1001); no onClose follows.
    void close() override;

private:
    void handleConnected();
    void handlePong();
    void handleError(QAbstractSocket::SocketError error);
    void handleDisconnected();
    void handleBinary(const QByteArray &message);
    void endWith(const QString &text);
    QString lostReason() const;

    QUrl m_url;
    QWebSocket *m_ws = nullptr;
    QTimer m_openTimer;
    std::chrono::milliseconds m_openTimeout = defaultOpenTimeout;
    bool m_hasTask = false;
    bool m_inOpen = false;
    bool m_handshakeDone = false;
    bool m_open = false;
    bool m_closed = false;
};
