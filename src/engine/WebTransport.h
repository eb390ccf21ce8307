#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

class QNetworkAccessManager;

// One request to the web API.
struct WebRequest
{
    QByteArray method = "GET";
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body; // empty: none
    int timeoutMs = 20'000;
    qint64 maxBytes = 1 << 20; // larger answers are aborted

    QByteArray header(const QByteArray &name) const;
    void addHeader(const QByteArray &name, const QByteArray &value) { headers.append(std::pair(name, value)); }
};

// What came back: a transport failure, a non-HTTP answer (no status), or an HTTP answer.
struct WebAnswer
{
    std::optional<QString> error; // no answer: the transport's description
    std::optional<int> status;    // absent: not an HTTP answer
    QByteArray body;
    QHash<QByteArray, QByteArray> headers; // names lower-cased

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

// How the web clients reach the web API; tests give a fake. `done` runs exactly once, from the
// event loop. Each client decides what counts as success; nothing here reads the answer.
class WebTransport
{
public:
    using Done = std::function<void(const WebAnswer &)>;
    using Send = std::function<void(const WebRequest &, Done)>;

    // The usual answer limit (WebRequest::maxBytes).
    static constexpr qint64 maxAnswerBytes = 1 << 20;

    // Over `manager` (default: one per process on the main thread). Redirects are not
    // followed, so a credential never travels to another host. Under tests (QF_TEST set) only
    // this computer is reached: any other host fails at once.
    static Send network(QNetworkAccessManager *manager = nullptr);
    // `send` when set, else network().
    static Send orNetwork(Send send) { return send ? std::move(send) : network(); }
    // The process-wide manager the default transport and image fetches use.
    static QNetworkAccessManager &sharedManager();
};
