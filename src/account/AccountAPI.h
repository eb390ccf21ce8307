#pragma once

#include "engine/WebTransport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <expected>
#include <functional>
#include <optional>

// Calls made on behalf of a signed-in account: the client header and the bearer token.
// Keeps no text from the server; the caller decides what to show.
class AccountAPI
{
public:
    struct Failure
    {
        enum class Kind { failed, signedOut, offline };
        Kind kind = Kind::failed;
        int status = 0; // failed: the HTTP status, 0 for a non-HTTP answer
        bool operator==(const Failure &) const = default;

        static Failure failed(int status) { return {Kind::failed, status}; }
        static Failure signedOut() { return {Kind::signedOut, 401}; }
        static Failure offline() { return {Kind::offline, 0}; }
    };
    template<typename T>
    using Reply = std::function<void(const std::expected<T, Failure> &)>;

    explicit AccountAPI(const QUrl &base, WebTransport::Send transport = {});

    QUrl base() const { return m_base; }

    // `base`/`path`, 20 s, the client header and, with a token, its bearer.
    WebRequest request(const QString &path, const std::optional<QString> &token) const;
    void send(const WebRequest &request, Reply<QJsonObject> done) const;
    // The accepted shift ids, lower-cased.
    void postCareer(const QString &token, const QJsonArray &records, Reply<QSet<QString>> done) const;

    static std::expected<QJsonObject, Failure> read(const WebAnswer &answer);

private:
    QUrl m_base;
    WebTransport::Send m_transport;
};
