/*
 * Drives a HostedSocket against small local servers and checks when it reports opening, frames and
 * closing. The handshake alone doesn't open it: the server must also answer a ping within the open
 * timeout. Probe collects the callbacks so that tests can count them; a failure before opening
 * starts with "Couldn't reach the server: ", a later one with "Disconnected: ", and a close by the
 * owner reports nothing. Servers and socket share one event loop, so a test has to spin that loop
 * before either side can make progress.
 */
#include "engine/HostedSocket.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

using namespace std::chrono_literals;

namespace {

// A real WebSocket server on a free loopback port; it answers pings by itself.
class EchoServer : public QObject
{
public:
    EchoServer()
        : server(QStringLiteral("test"), QWebSocketServer::NonSecureMode)
    {
        // Port 0 lets the system pick a free port, which url() reads back from the server.
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        connect(&server, &QWebSocketServer::newConnection, this, [this] {
            peer = server.nextPendingConnection();
            peer->setParent(&server); // the server hands its sockets over; they go with it
            connect(peer, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &m) { received << m; });
            // Both fields are set in one slot, so a test that has waited for peerGone can read
            // closeCode straight away.
            connect(peer, &QWebSocket::disconnected, this, [this] {
                peerGone = true;
                closeCode = int(peer->closeCode());
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort())); }

    QWebSocketServer server;
    // Null until a client has finished its handshake, and null again once the socket is deleted.
    QPointer<QWebSocket> peer;
    QList<QByteArray> received;
    bool peerGone = false;
    // Stays -1 until the peer has disconnected, a value no close frame can carry.
    int closeCode = -1;
};

// A server that accepts TCP and then stays silent: either before the WebSocket handshake
// or after it, when it never answers a ping.
class SilentServer : public QObject
{
public:
    // With false the upgrade request is swallowed; with true it is answered correctly and
    // everything after it is swallowed.
    explicit SilentServer(bool completeHandshake)
    {
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        connect(&server, &QTcpServer::newConnection, this, [this, completeHandshake] {
            QTcpSocket *s = server.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, s, [s, completeHandshake] {
                // Pings end up here after the upgrade: they are read and dropped, so the client
                // waits for a pong in vain.
                if (!completeHandshake || s->property("upgraded").toBool()) {
                    s->readAll();
                    return;
                }
                // The request may arrive in pieces. Peeking leaves the bytes in the buffer until
                // the blank line that ends the headers is there, and the next readyRead looks
                // again.
                if (!s->peek(8192).contains("\r\n\r\n"))
                    return;
                const QByteArray request = s->readAll();
                QByteArray key;
                // Header names may come in any case, and splitting at the line feed leaves a
                // carriage return that trimmed() takes off.
                for (const QByteArray &line : request.split('\n'))
                    if (line.toLower().startsWith("sec-websocket-key:"))
                        key = line.mid(line.indexOf(':') + 1).trimmed();
                // The WebSocket standard wants the client's key joined with this fixed GUID,
                // hashed with SHA-1 and encoded as Base64. A client rejects any other value, and
                // the case of the unanswered ping would then fail during the handshake instead.
                const QByteArray accept = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                                                   QCryptographicHash::Sha1)
                                              .toBase64();
                s->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Accept: " + accept + "\r\n\r\n");
                // The state is kept on the socket itself, so each connection goes through its own
                // handshake.
                s->setProperty("upgraded", true);
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort())); }
    QTcpServer server;
};

// A plain web server: it answers the upgrade with `status` and closes.
class WebServer : public QObject
{
public:
    // The status is the code with its phrase, such as "404 Not Found", and goes into the response
    // line unchanged.
    explicit WebServer(QByteArray status)
    {
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        connect(&server, &QTcpServer::newConnection, this, [this, status] {
            QTcpSocket *s = server.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, s, [s, status] {
                // Answer once, and only when the headers are complete; until then the bytes stay
                // in the buffer.
                if (!s->peek(8192).contains("\r\n\r\n"))
                    return;
                s->readAll();
                s->write("HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\nContent-Length: 2\r\n\r\nhi");
                // disconnectFromHost() first sends what is still waiting to be written, so the
                // client gets the whole answer before the connection ends.
                s->disconnectFromHost();
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(server.serverPort())); }
    QTcpServer server;
};

// Records what a socket reports.
struct Probe
{
    // The callbacks hold a pointer to this Probe, so it must stay where it is once attached.
    // Attach it before open(), or early reports are missed.
    explicit Probe(HostedSocket &s)
    {
        s.onOpen = [this] { ++opens; };
        s.onFrame = [this](const QByteArray &b) { frames << b; };
        s.onClose = [this](const QString &t) { closes << t; };
    }
    int opens = 0;
    QList<QByteArray> frames;
    QStringList closes;
};

// A socket opened on a fresh server, the usual starting point.
struct OpenPair
{
    bool open()
    {
        socket.open();
        // The check of server.peer matters because the tests go on to use that pointer without
        // looking at it again.
        return QTest::qWaitFor([this] { return probe.opens == 1; }, 5000) && server.peer;
    }
    // The order of these members counts twice. The socket needs the URL of a server that already
    // listens, and the probe needs the socket; the tests also unpack a pair by position as server,
    // socket, probe.
    EchoServer server;
    HostedSocket socket{server.url()};
    Probe probe{socket};
};

// Borrows a port from the system and gives it back, so that a connection to it meets no listener.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

class TestHostedSocket : public QObject
{
    Q_OBJECT
private slots:
    void pongOpensAndFramesFlowBothWays();
    void unansweredOpenFailsInBoundedTime_data();
    void unansweredOpenFailsInBoundedTime();
    void textFrameIsDroppedAndReceivingGoesOn();
    void reasonsInPlainWords_data();
    void reasonsInPlainWords();
    void webServerIsNoGameServer_data();
    void webServerIsNoGameServer();
    void lostConnectionReportsOnceWithFirstReason();
    void ownerCloseSends1001WithoutCallback();
    void messageSizeLimit_data();
    void messageSizeLimit();
};

void TestHostedSocket::pongOpensAndFramesFlowBothWays()
{
    EchoServer server;
    HostedSocket socket(server.url());
    Probe probe(socket);
    socket.send("before open"); // no connection yet: dropped, not queued
    socket.open();
    QTRY_COMPARE(probe.opens, 1);
    QVERIFY(socket.isOpen());
    QVERIFY(server.peer);

    // The length is given because the bytes are a frame, not text: one leading 0x01 and eleven
    // characters of JSON make twelve.
    socket.send(QByteArray("\x01{\"hello\":1}", 12));
    QTRY_COMPARE(server.received.size(), 1);
    QCOMPARE(server.received.first(), QByteArray("\x01{\"hello\":1}", 12));

    // Frames arrive in order, byte for byte (including zero bytes).
    const QList<QByteArray> sent{QByteArray("a"), QByteArray(3, '\0'), QByteArray(70000, 'x')};
    // The last frame is longer than 65535 bytes, where WebSocket framing changes to its 64-bit
    // length field.
    for (const QByteArray &b : sent)
        server.peer->sendBinaryMessage(b);
    QTRY_COMPARE(probe.frames.size(), sent.size());
    QCOMPARE(probe.frames, sent);
    QCOMPARE(probe.opens, 1);
    QVERIFY(probe.closes.isEmpty());
}

void TestHostedSocket::unansweredOpenFailsInBoundedTime_data()
{
    // Kinds 0 and 1 run against a SilentServer, without and with the handshake. Kinds 2 and 3 have
    // no server at all and differ in the scheme of the address.
    QTest::addColumn<int>("kind");
    QTest::newRow("handshake never answered") << 0;
    QTest::newRow("ping never answered") << 1;
    QTest::newRow("connection refused") << 2;
    QTest::newRow("not a WebSocket address") << 3;
}

void TestHostedSocket::unansweredOpenFailsInBoundedTime()
{
    QFETCH(int, kind);
    std::unique_ptr<SilentServer> silent;
    QUrl url;
    if (kind == 2) {
        url = QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(closedPort()));
    } else if (kind == 3) {
        // The port doesn't matter here: the http scheme is what makes the address unusable for a
        // WebSocket.
        url = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    } else {
        // The owner is declared outside the branch so that the server lives until the end of the
        // test; for kinds 2 and 3 it stays null.
        silent = std::make_unique<SilentServer>(kind == 1);
        url = silent->url();
    }
    HostedSocket socket(url);
    // Only kinds 0 and 1 depend on this limit, since nothing else would end their wait. It has to
    // be set before open().
    socket.setOpenTimeout(300ms);
    Probe probe(socket);
    socket.open();
    QVERIFY(probe.closes.isEmpty()); // reported from the event loop, never inside open()
    QTRY_COMPARE(probe.closes.size(), 1);
    QVERIFY2(probe.closes.first().startsWith("Couldn't reach the server: "), qPrintable(probe.closes.first()));
    // The prefix alone isn't enough; some reason must follow it for each kind.
    QVERIFY(probe.closes.first().size() > QStringLiteral("Couldn't reach the server: ").size());
    QCOMPARE(probe.opens, 0);
    QVERIFY(socket.isClosed());
    // 400 ms is longer than the open timeout of 300 ms, so a timer left running would fire during
    // this wait.
    QTest::qWait(400); // nothing more arrives: the timer and late socket events are ignored
    QCOMPARE(probe.closes.size(), 1);
}

void TestHostedSocket::reasonsInPlainWords_data()
{
    // The error code travels as an int and is turned back into a SocketError by the test.
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("said");
    using E = QAbstractSocket::SocketError;
    QTest::newRow("host not found") << int(E::HostNotFoundError) << "Host not found" << "nonexistent.invalid"
                                    << "nonexistent.invalid isn't a known host. Check the address.";
    // The error code and the host are enough for this sentence, so a missing library text changes
    // nothing.
    QTest::newRow("host not found, no text") << int(E::HostNotFoundError) << "" << "nonexistent.invalid"
                                             << "nonexistent.invalid isn't a known host. Check the address.";
    // This row and the next four share ConnectionRefusedError, so the library's text has to tell
    // them apart: a status code means that something answered, while "Connection refused" means
    // that nothing did.
    QTest::newRow("a web page") << int(E::ConnectionRefusedError)
                                << "QWebSocketPrivate::processHandshake: Unhandled http status code: 200 (OK)."
                                << "example.org" << "example.org isn't a game server: it answered, but not as one.";
    QTest::newRow("an engine that wants its key") << int(E::ConnectionRefusedError)
                                                  << "QWebSocketPrivate::processHandshake: Unhandled http status code: 401 (Unauthorized)."
                                                  << "127.0.0.1" << "127.0.0.1 asks for a key this game wasn't given (the address needs its ?key=).";
    QTest::newRow("forbidden") << int(E::ConnectionRefusedError)
                               << "QWebSocketPrivate::processHandshake: Unhandled http status code: 403 (Forbidden)."
                               << "127.0.0.1" << "127.0.0.1 refused this game.";
    QTest::newRow("a garbled answer") << int(E::ConnectionRefusedError) << "Invalid response received." << "h.example"
                                      << "h.example isn't a game server: it answered, but not as one.";
    QTest::newRow("nothing listens") << int(E::ConnectionRefusedError) << "Connection refused" << "127.0.0.1"
                                     << "Nothing answers at 127.0.0.1.";
    // An error without a sentence of its own passes the library's text through unchanged.
    QTest::newRow("the library's own words") << int(E::SslHandshakeFailedError) << "The certificate has expired"
                                             << "h.example" << "The certificate has expired";
    // "Unknown error" tells a player nothing, so the reason is left empty.
    QTest::newRow("nothing to say") << int(E::UnknownSocketError) << "Unknown error" << "h.example" << "";
}

void TestHostedSocket::reasonsInPlainWords()
{
    QFETCH(int, error);
    QFETCH(QString, library);
    QFETCH(QString, host);
    QFETCH(QString, said);
    const QString reason = HostedSocket::reasonFor(QAbstractSocket::SocketError(error), library, host);
    QCOMPARE(reason, said);
    // Qt's internal class names in the library text must not reach the player.
    QVERIFY(!reason.contains(QLatin1String("QWebSocketPrivate")));
}

void TestHostedSocket::webServerIsNoGameServer_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("said");
    QTest::newRow("200") << QByteArray("200 OK") << "127.0.0.1 isn't a game server: it answered, but not as one.";
    QTest::newRow("404") << QByteArray("404 Not Found") << "127.0.0.1 isn't a game server: it answered, but not as one.";
    QTest::newRow("401") << QByteArray("401 Unauthorized")
                         << "127.0.0.1 asks for a key this game wasn't given (the address needs its ?key=).";
}

void TestHostedSocket::webServerIsNoGameServer()
{
    QFETCH(QByteArray, status);
    QFETCH(QString, said);
    WebServer web(status);
    HostedSocket socket(web.url());
    Probe probe(socket);
    socket.open();
    QTRY_COMPARE(probe.closes.size(), 1);
    // The sentence is the one reasonFor gives for this status, here reached through a real refused
    // upgrade. The host is named without its port.
    QCOMPARE(probe.closes.first(), QStringLiteral("Couldn't reach the server: ") + said);
    QCOMPARE(probe.opens, 0);
}

void TestHostedSocket::textFrameIsDroppedAndReceivingGoesOn()
{
    OpenPair pair;
    QVERIFY(pair.open());
    auto &[server, socket, probe] = pair;
    // The binary message is sent second and serves as a marker: frames arrive in order, so once it
    // is here the text frame has been dealt with, and a count of one shows that it was dropped.
    server.peer->sendTextMessage(QStringLiteral("{\"notice\":{}}"));
    server.peer->sendBinaryMessage("after text");
    QTRY_COMPARE(probe.frames.size(), 1);
    QCOMPARE(probe.frames.first(), QByteArray("after text"));
    QVERIFY(probe.closes.isEmpty());
    QVERIFY(socket.isOpen());
}

void TestHostedSocket::lostConnectionReportsOnceWithFirstReason()
{
    OpenPair pair;
    QVERIFY(pair.open());
    auto &[server, socket, probe] = pair;

    // A dropped TCP connection raises both an error and a disconnect: one report only.
    server.peer->abort();
    QTRY_COMPARE(probe.closes.size(), 1);
    QVERIFY2(probe.closes.first().startsWith("Disconnected: "), qPrintable(probe.closes.first()));
    socket.send("after the end"); // ignored, no second report
    socket.close();
    // Gives a second report, from the late disconnect or from close(), time to show up before the
    // count is checked again.
    QTest::qWait(200);
    QCOMPARE(probe.closes.size(), 1);
    QVERIFY(probe.frames.isEmpty());
}

void TestHostedSocket::ownerCloseSends1001WithoutCallback()
{
    OpenPair pair;
    QVERIFY(pair.open());
    auto &[server, socket, probe] = pair;
    socket.close();
    // The server hasn't seen the close yet, so it can still send. The frame must not reach an
    // owner who has already closed.
    server.peer->sendBinaryMessage("too late");
    QTRY_VERIFY(server.peerGone);
    // 1001 is the standard's code for an endpoint that is going away.
    QCOMPARE(server.closeCode, 1001);
    QTest::qWait(100);
    QVERIFY(probe.closes.isEmpty());
    QVERIFY(probe.frames.isEmpty());
    QVERIFY(!socket.isOpen());
}

void TestHostedSocket::messageSizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("delivered");
    // The limit is inclusive: a message of exactly maxMessageBytes arrives whole, and one more
    // byte ends the connection.
    QTest::newRow("exactly 16 MiB") << qint64(HostedSocket::maxMessageBytes) << true;
    QTest::newRow("one byte over") << qint64(HostedSocket::maxMessageBytes + 1) << false;
}

void TestHostedSocket::messageSizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, delivered);
    OpenPair pair;
    QVERIFY(pair.open());
    auto &[server, socket, probe] = pair;
    server.peer->sendBinaryMessage(QByteArray(size, 'z'));
    if (delivered) {
        // Sixteen megabytes have to pass through the one event loop that serves both ends, hence
        // 20 s instead of the usual 5.
        QTRY_COMPARE_WITH_TIMEOUT(probe.frames.size(), 1, 20000);
        QCOMPARE(probe.frames.first().size(), size);
        QVERIFY(probe.closes.isEmpty());
    } else {
        // An oversized message is not merely skipped, as a text frame is; it closes the socket
        // with a reason.
        QTRY_COMPARE_WITH_TIMEOUT(probe.closes.size(), 1, 20000);
        QVERIFY2(probe.closes.first().startsWith("Disconnected: "), qPrintable(probe.closes.first()));
        QVERIFY(probe.frames.isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestHostedSocket)
#include "tst_hostedsocket.moc"
