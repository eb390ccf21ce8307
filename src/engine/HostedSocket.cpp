#include "engine/HostedSocket.h"

#include "engine/FrameInbox.h"
#include "protocol/ShownText.h"

#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QWebSocket>

Q_LOGGING_CATEGORY(lcSocket, "quillfield.socket")

namespace {
const QString reachPrefix = QStringLiteral("Couldn't reach the server: ");
const QString lostPrefix = QStringLiteral("Disconnected: ");
const QString sendPrefix = QStringLiteral("Send failed: ");

// Why the connection ended, in the player's words; read on the connection's own thread.
QString lostReason(const QWebSocket &ws)
{
    if (!ws.closeReason().isEmpty())
        return ws.closeReason();
    const QString reason = HostedSocket::reasonFor(ws.error(), ws.errorString(), ws.requestUrl().host());
    if (!reason.isEmpty())
        return reason;
    const auto code = ws.closeCode();
    if (code != QWebSocketProtocol::CloseCodeNormal && code != QWebSocketProtocol::CloseCodeGoingAway)
        return HostedSocket::tr("The connection closed (code %1).").arg(int(code));
    return HostedSocket::tr("The server closed the connection.");
}
} // namespace

QString HostedSocket::reasonFor(QAbstractSocket::SocketError error, const QString &errorString, const QString &host)
{
    const QString where = host.isEmpty() ? tr("The server") : host;
    if (error == QAbstractSocket::HostNotFoundError)
        return tr("%1 isn't a known host. Check the address.").arg(where);
    // The handshake's own failures come as the library's internal text: a server answered,
    // but not as a WebSocket server does.
    static const QRegularExpression status(QStringLiteral("status code: (\\d+)"));
    const bool handshake = errorString.startsWith(QLatin1String("QWebSocketPrivate::"))
        || errorString.startsWith(QLatin1String("Invalid response received"))
        || errorString.startsWith(QLatin1String("Invalid parameter(s) presented during protocol upgrade"));
    if (handshake) {
        const QRegularExpressionMatch m = status.match(errorString);
        const int code = m.hasMatch() ? m.captured(1).toInt() : 0;
        if (code == 401)
            return tr("%1 asks for a key this game wasn't given (the address needs its ?key=).").arg(where);
        if (code == 403)
            return tr("%1 refused this game.").arg(where);
        return tr("%1 isn't a game server: it answered, but not as one.").arg(where);
    }
    if (error == QAbstractSocket::ConnectionRefusedError)
        return tr("Nothing answers at %1.").arg(where);
    // UnknownSocketError comes with failures found before a TCP socket exists, while the
    // text still says what went wrong.
    if (!errorString.isEmpty() && errorString != QLatin1String("Unknown error"))
        return ShownText::cut(errorString);
    return {};
}

HostedSocket::HostedSocket(const QUrl &url, QObject *parent)
    : EngineSocket(parent)
    , m_url(url)
    , m_ws(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest))
{
    m_thread.setObjectName(QStringLiteral("atc.socket"));
    m_ws->setMaxAllowedIncomingMessageSize(maxMessageBytes);
    m_ws->setMaxAllowedIncomingFrameSize(maxMessageBytes);

    m_openTimer.setSingleShot(true);
    connect(&m_openTimer, &QTimer::timeout, this, [this] {
        const auto secs = std::chrono::duration_cast<std::chrono::duration<double>>(m_openTimeout).count();
        endWith(reachPrefix + tr("The server didn't answer within %1 seconds.").arg(secs, 0, 'g', 3));
    });

    // Queued to this (main) thread, in the order the connection's thread saw them.
    connect(m_ws, &QWebSocket::connected, this, &HostedSocket::handleConnected);
    connect(m_ws, &QWebSocket::pong, this, &HostedSocket::handlePong);
    // The reason is read where the connection lives, before it is handed over.
    QWebSocket *ws = m_ws;
    const auto lost = [this, ws] {
        const QString reason = lostReason(*ws);
        QMetaObject::invokeMethod(this, [this, reason] { handleLost(reason); }, Qt::QueuedConnection);
    };
    connect(m_ws, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), m_ws, lost);
    // Read a turn later: a secure connection that never got going says "disconnected" before
    // it says why (an unknown host, say), and the first word read is the one reported.
    connect(m_ws, &QWebSocket::disconnected, m_ws, [ws, lost] { QMetaObject::invokeMethod(ws, lost, Qt::QueuedConnection); });
    // Text messages are not part of the wire; they are dropped and receiving goes on.
    connect(m_ws, &QWebSocket::binaryMessageReceived, this, &HostedSocket::handleBinary);

    m_ws->moveToThread(&m_thread);
    m_thread.start();
}

HostedSocket::~HostedSocket()
{
    // The connection goes on its own thread (its destructor says goodbye to a server still
    // connected), and nothing it does reaches us once this returns.
    QWebSocket *ws = m_ws;
    QMetaObject::invokeMethod(
        ws,
        [ws] {
            ws->disconnect();
            delete ws;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

template<typename F>
void HostedSocket::onReader(F work)
{
    QMetaObject::invokeMethod(m_ws, [ws = m_ws, work = std::move(work)] { work(*ws); }, Qt::QueuedConnection);
}

bool HostedSocket::readInto(std::shared_ptr<FrameInbox> inbox, std::function<void()> ready)
{
    m_ready = std::move(ready);
    QWebSocket *ws = m_ws;
    onReader([this, ws, inbox = std::move(inbox)](QWebSocket &) {
        // Frames stop coming through the main thread: the inbox is filled here and only told of.
        QObject::disconnect(ws, &QWebSocket::binaryMessageReceived, this, nullptr);
        // Read on this thread only; true once the inbox overflowed and the connection was ended.
        auto overflowed = std::make_shared<bool>(false);
        connect(ws, &QWebSocket::binaryMessageReceived, ws, [this, ws, inbox, overflowed](const QByteArray &message) {
            if (*overflowed)
                return;
            if (inbox->push(message) && !inbox->overflowing())
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        if (!m_closed && m_ready)
                            m_ready();
                    },
                    Qt::QueuedConnection);
            if (!inbox->overflowing())
                return;
            // A flood of messages that are never superseded: reading on would hold them all.
            *overflowed = true;
            inbox->clear();
            const QString reason = lostPrefix + FrameInbox::overflowReason();
            QMetaObject::invokeMethod(this, [this, reason] { endWith(reason); }, Qt::QueuedConnection);
            ws->abort();
        });
    });
    return true;
}

void HostedSocket::open()
{
    if (m_hasTask || m_closed)
        return;
    m_hasTask = true;
    if (m_openTimeout.count() > 0)
        m_openTimer.start(m_openTimeout);
    qCDebug(lcSocket) << "connecting to" << m_url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    // Failures found while opening come back through endWith(), which defers them: the owner
    // never hears of the end from inside its own open() call.
    m_inOpen = true;
    const QString scheme = m_url.scheme();
    if ((scheme != QLatin1String("ws") && scheme != QLatin1String("wss")) || m_url.host().isEmpty())
        endWith(reachPrefix + tr("%1 is not a WebSocket address.").arg(m_url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
    else
        onReader([url = m_url](QWebSocket &ws) { ws.open(QNetworkRequest(url)); });
    m_inOpen = false;
}

void HostedSocket::send(const QByteArray &bytes)
{
    if (!m_hasTask || m_closed || !m_connected)
        return;
    onReader([this, bytes](QWebSocket &ws) {
        if (ws.state() != QAbstractSocket::ConnectedState)
            return;
        const qint64 written = ws.sendBinaryMessage(bytes);
        if (written >= bytes.size())
            return;
        // Reported from the event loop, like every other end of the connection, so the
        // caller of send() is never re-entered.
        QString cause = ws.errorString();
        if (cause.isEmpty() || ws.error() == QAbstractSocket::UnknownSocketError)
            cause = tr("The message could not be written.");
        QMetaObject::invokeMethod(this, [this, cause] { endWith(sendPrefix + cause); }, Qt::QueuedConnection);
    });
}

void HostedSocket::close()
{
    m_closed = true;
    m_openTimer.stop();
    if (m_hasTask) {
        onReader([](QWebSocket &ws) {
            if (ws.state() == QAbstractSocket::ConnectedState)
                ws.close(QWebSocketProtocol::CloseCodeGoingAway);
            else
                ws.abort();
        });
        m_hasTask = false;
    }
}

void HostedSocket::handleConnected()
{
    if (m_closed)
        return;
    m_handshakeDone = true;
    m_connected = true;
    // The pong to this ping is the open signal.
    onReader([](QWebSocket &ws) { ws.ping(); });
}

void HostedSocket::handlePong()
{
    if (m_closed || m_open)
        return;
    m_open = true;
    m_openTimer.stop();
    if (onOpen)
        onOpen();
}

void HostedSocket::handleBinary(const QByteArray &message)
{
    if (m_closed)
        return;
    if (onFrame)
        onFrame(message);
}

void HostedSocket::handleLost(const QString &reason)
{
    if (m_closed)
        return;
    endWith((m_handshakeDone ? lostPrefix : reachPrefix) + reason);
}

void HostedSocket::endWith(const QString &text)
{
    if (m_closed)
        return;
    if (m_inOpen) {
        QMetaObject::invokeMethod(this, [this, text] { endWith(text); }, Qt::QueuedConnection);
        return;
    }
    m_closed = true;
    m_connected = false;
    m_openTimer.stop();
    qCInfo(lcSocket).noquote() << text;
    // Cancel without a close code; everything the connection says from now on is ignored.
    onReader([](QWebSocket &ws) { ws.abort(); });
    if (onClose)
        onClose(text);
}
