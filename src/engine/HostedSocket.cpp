#include "engine/HostedSocket.h"

#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QPointer>
#include <QWebSocket>

Q_LOGGING_CATEGORY(lcSocket, "quillfield.socket")

namespace {
const QString reachPrefix = QStringLiteral("Couldn't reach the server: ");
const QString lostPrefix = QStringLiteral("Disconnected: ");
const QString sendPrefix = QStringLiteral("Send failed: ");
} // namespace

HostedSocket::HostedSocket(const QUrl &url, QObject *parent)
    : EngineSocket(parent)
    , m_url(url)
    , m_ws(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest))
{
    m_ws->setMaxAllowedIncomingMessageSize(maxMessageBytes);
    m_ws->setMaxAllowedIncomingFrameSize(maxMessageBytes);

    m_openTimer.setSingleShot(true);
    connect(&m_openTimer, &QTimer::timeout, this, [this] {
        const auto secs = std::chrono::duration_cast<std::chrono::duration<double>>(m_openTimeout).count();
        endWith(reachPrefix + tr("The server didn't answer within %1 seconds.").arg(secs, 0, 'g', 3));
    });

    connect(m_ws, &QWebSocket::connected, this, &HostedSocket::handleConnected);
    connect(m_ws, &QWebSocket::pong, this, &HostedSocket::handlePong);
    connect(m_ws, &QWebSocket::binaryMessageReceived, this, &HostedSocket::handleBinary);
    // Text messages are not part of the wire; they are dropped and receiving goes on.
    connect(m_ws, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, &HostedSocket::handleError);
    connect(m_ws, &QWebSocket::disconnected, this, &HostedSocket::handleDisconnected);
}

HostedSocket::~HostedSocket()
{
    // The owner may drop us from inside one of m_ws's own signals: let it unwind first.
    // Its destructor says goodbye to the server when the connection is still up.
    m_ws->disconnect(this);
    m_ws->deleteLater();
}

void HostedSocket::open()
{
    if (m_hasTask || m_closed)
        return;
    m_hasTask = true;
    if (m_openTimeout.count() > 0)
        m_openTimer.start(m_openTimeout);
    qCDebug(lcSocket) << "connecting to" << m_url.toString(QUrl::RemoveUserInfo);
    // Failures found inside QWebSocket::open() come back through endWith(), which defers
    // them: the owner never hears of the end from inside its own open() call.
    m_inOpen = true;
    const QString scheme = m_url.scheme();
    if ((scheme != QLatin1String("ws") && scheme != QLatin1String("wss")) || m_url.host().isEmpty())
        endWith(reachPrefix + tr("%1 is not a WebSocket address.").arg(m_url.toString(QUrl::RemoveUserInfo)));
    else
        m_ws->open(QNetworkRequest(m_url));
    m_inOpen = false;
}

void HostedSocket::send(const QByteArray &bytes)
{
    if (!m_hasTask || m_closed || m_ws->state() != QAbstractSocket::ConnectedState)
        return;
    const qint64 written = m_ws->sendBinaryMessage(bytes);
    if (written < bytes.size()) {
        // Reported from the event loop, like every other end of the connection, so the
        // caller of send() is never re-entered.
        QString cause = m_ws->errorString();
        if (cause.isEmpty() || m_ws->error() == QAbstractSocket::UnknownSocketError)
            cause = tr("The message could not be written.");
        QMetaObject::invokeMethod(this, [this, cause] { endWith(sendPrefix + cause); }, Qt::QueuedConnection);
    }
}

void HostedSocket::close()
{
    m_closed = true;
    m_openTimer.stop();
    if (m_hasTask) {
        if (m_ws->state() == QAbstractSocket::ConnectedState)
            m_ws->close(QWebSocketProtocol::CloseCodeGoingAway);
        else
            m_ws->abort();
        m_hasTask = false;
    }
}

void HostedSocket::handleConnected()
{
    if (m_closed)
        return;
    m_handshakeDone = true;
    // The pong to this ping is the open signal.
    m_ws->ping();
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

void HostedSocket::handleError(QAbstractSocket::SocketError)
{
    if (m_closed)
        return;
    endWith((m_handshakeDone ? lostPrefix : reachPrefix) + lostReason());
}

void HostedSocket::handleDisconnected()
{
    if (m_closed)
        return;
    endWith((m_handshakeDone ? lostPrefix : reachPrefix) + lostReason());
}

QString HostedSocket::lostReason() const
{
    if (!m_ws->closeReason().isEmpty())
        return m_ws->closeReason();
    // error() is UnknownSocketError for failures found before a TCP socket exists, while
    // errorString() still says what went wrong.
    const QString error = m_ws->errorString();
    if (!error.isEmpty() && error != QLatin1String("Unknown error"))
        return error;
    const auto code = m_ws->closeCode();
    if (code != QWebSocketProtocol::CloseCodeNormal && code != QWebSocketProtocol::CloseCodeGoingAway)
        return tr("The connection closed (code %1).").arg(int(code));
    return tr("The server closed the connection.");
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
    m_openTimer.stop();
    qCInfo(lcSocket).noquote() << text;
    // Cancel without a close code; everything the connection says from now on is ignored.
    m_ws->abort();
    if (onClose)
        onClose(text);
}
