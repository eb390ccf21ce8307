#pragma once

#include "engine/EngineSocket.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>

class QWebSocket;

// One WebSocket connection to an engine outside the app: the local engine process or the
// hosted server. Binary messages only; the bytes are the core's business, not ours.
// The connection counts as open once the server has answered a ping. The end of a
// connection is reported at most once, through onClose, unless the owner closed it.
// The object lives on the main thread and every callback runs there; the connection itself is
// read and written on a thread of the socket's own, so a peer that floods it never holds up the
// main thread. Owners should delete a socket with deleteLater() when they drop it from inside
// one of its callbacks.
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

    // Frames go to the inbox from the reading thread, superseded snapshots dropped there; called
    // before open().
    bool readInto(std::shared_ptr<FrameInbox> inbox, std::function<void()> ready) override;

    // Connects; called once per socket.
    void open() override;
    // Sends one binary message; nothing without a live connection.
    void send(const QByteArray &bytes) override;
    // Ends the connection at the owner's wish (close code 1001); no onClose follows.
    void close() override;

    // Why a connection to `host` failed or ended, in the player's words, from what the
    // connection reports (its error and the text the network library gives it).
    static QString reasonFor(QAbstractSocket::SocketError error, const QString &errorString, const QString &host);

private:
    void handleConnected();
    void handlePong();
    void handleLost(const QString &reason);
    void handleBinary(const QByteArray &message);
    void endWith(const QString &text);
    // Runs `work` with the connection on its own thread.
    template<typename F>
    void onReader(F work);

    QUrl m_url;
    QThread m_thread;
    // Lives on m_thread: touched only from there, or once that thread has stopped.
    QWebSocket *m_ws = nullptr;
    std::function<void()> m_ready;
    QTimer m_openTimer;
    std::chrono::milliseconds m_openTimeout = defaultOpenTimeout;
    bool m_hasTask = false;
    bool m_inOpen = false;
    bool m_handshakeDone = false;
    bool m_connected = false;
    bool m_open = false;
    bool m_closed = false;
};
