/*
 * Serves fixed bytes from a table of paths. Incoming bytes collect per socket until the blank line
 * that ends the headers; then the path is looked up and the reply written, and the connection is
 * closed unless the route stalls. It all runs on signals, so the thread that owns the server must
 * keep its event loop turning while a client waits.
 */
#pragma once

// A tiny HTTP server on 127.0.0.1 (a free port) for download tests. Each path answers with
// its body, or misbehaves as told: stalls after the headers, cuts the body short, or 404.
//
//   HttpFixtureServer http;
//   http.serve("/m/a.bin", bytes);
//   http.serve("/m/b.bin", bytes, HttpFixtureServer::Fault::cutShort);
//   QUrl base = http.url("/m/");

#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

class HttpFixtureServer : public QObject
{
public:
    enum class Fault { none, stall, cutShort, notFound };

    HttpFixtureServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

    void serve(const QString &path, const QByteArray &body, Fault fault = Fault::none)
    {
        m_routes.insert(path, {body, fault});
    }
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    // Counts requests whose headers arrived in full, including those answered with 404.
    int requests = 0;

private:
    struct Route
    {
        QByteArray body;
        Fault fault = Fault::none;
    };

    void answer(QTcpSocket *s)
    {
        QByteArray &got = m_pending[s];
        got += s->readAll();
        if (!got.contains("\r\n\r\n"))
            return;
        ++requests;
        // "GET /m/a.bin HTTP/1.1" splits into three parts and the second is the path. It is
        // matched whole, so a query string would have to be in the served path too.
        const QList<QByteArray> line = got.left(got.indexOf("\r\n")).split(' ');
        m_pending.remove(s);
        const QString path = line.size() > 1 ? QString::fromUtf8(line[1]) : QString();
        const auto it = m_routes.constFind(path);
        if (it == m_routes.cend() || it->fault == Fault::notFound) {
            s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
            s->disconnectFromHost();
            return;
        }
        // Announces the full size even for a faulty route, which is how a client can tell that the
        // body is missing or short.
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
            + QByteArray::number(it->body.size()) + "\r\nConnection: close\r\n\r\n";
        s->write(head);
        if (it->fault == Fault::stall)
            return; // headers, then nothing
        if (it->fault == Fault::cutShort) {
            // A 10-byte body sends 5 bytes under a Content-Length of 10.
            s->write(it->body.left(it->body.size() / 2));
            s->flush();
            s->disconnectFromHost();
            return;
        }
        s->write(it->body);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QString, Route> m_routes;
    QHash<QTcpSocket *, QByteArray> m_pending;
};
