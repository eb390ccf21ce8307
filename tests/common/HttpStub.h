/*
 * Reads each request in full, keeps it in a list for later checks, and lets the handler choose the
 * reply. Bytes gather in a buffer per socket because a request may arrive in several pieces, and
 * the handler is not called until the headers and the announced body are there. Its answer then
 * becomes a normal reply, a dropped connection or silence. Everything happens on the event loop of
 * the thread that owns the stub.
 */
#pragma once

// A scriptable HTTP server on 127.0.0.1 and a free port, for the web clients' tests: records
// each request (method, path, headers, body) and answers from a handler.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

class HttpStub : public QObject
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;
        // A missing header gives an empty value; has() tells it apart from one sent empty.
        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
        bool has(const QByteArray &name) const { return headers.contains(name.toLower()); }
    };
    struct Answer
    {
        int status = 200;
        QByteArray body = "{}";
        QList<std::pair<QByteArray, QByteArray>> headers;
        // With drop the connection is aborted without a reply; with silent it stays open and
        // nothing is sent, so the client has to time out.
        enum class Kind { normal, drop, silent } kind = Kind::normal;

        static Answer json(int status, const QByteArray &body) { return {status, body, {}, Kind::normal}; }
        static Answer drop() { return {0, {}, {}, Kind::drop}; }
        static Answer silent() { return {0, {}, {}, Kind::silent}; }
    };

    explicit HttpStub(QObject *parent = nullptr) : QObject(parent)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port())); }
    // The engine address whose web base is this stub.
    QUrl engineURL() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port())); }

    std::function<Answer(const Request &)> handler = [](const Request &) { return Answer(); };
    QList<Request> requests;

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        Request request;
        // Splitting at the newline leaves a carriage return on the lines, which trimmed() removes
        // below.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // The first colon separates, so "Host: localhost:8080" keeps its port in the value.
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            request.headers.insert(name, value);
            if (name == "content-length")
                length = value.toLongLong();
        }
        // With headerEnd at 100 and a length of 20, 124 bytes are needed to go on. Until then the
        // buffer is kept, and the headers are parsed again on the next read. Without a
        // Content-Length the body counts as empty.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        // The body is copied out first, since buffer refers to the entry removed here.
        m_buffers.remove(socket);
        // Stored before the handler runs, so a handler that looks at the list finds the current
        // request last.
        requests.append(request);
        const Answer answer = handler(request);
        if (answer.kind == Answer::Kind::silent)
            return;
        if (answer.kind == Answer::Kind::drop) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " Stub\r\nConnection: close\r\n";
        bool typed = false;
        for (const auto &[name, value] : answer.headers) {
            reply += name + ": " + value + "\r\n";
            typed = typed || name.toLower() == "content-type";
        }
        // A Content-Type from the handler replaces this default, while Content-Length is added
        // regardless and should not be among its headers.
        if (!typed)
            reply += "Content-Type: application/json\r\n";
        reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
