#pragma once

#include "engine/Account.h"
#include "engine/WebTransport.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <expected>
#include <functional>
#include <optional>

// The sign-in client of the web API: e-mail code, password, token check and logout. Every
// answer comes back as a value; nothing is retried here.
class AuthAPI
{
public:
    using User = Account::User;
    using Session = Account::Session;

    struct Failure
    {
        QString message; // shown to the player as plain text
        int status = 0;  // 0: no HTTP answer
        std::optional<int> retryInSec;
        bool operator==(const Failure &) const = default;
    };
    // A check's verdict: the user when the token is good, none when the server refused it.
    using TokenCheck = std::optional<User>;

    template<typename T>
    using Reply = std::function<void(const std::expected<T, Failure> &)>;

    AuthAPI(const QUrl &base, const std::optional<QString> &scope, WebTransport::Send transport = {});
    // The client of `account`: its web base and its purpose's scope.
    static AuthAPI forAccount(const Account &account, WebTransport::Send transport = {});

    QUrl base() const { return m_base; }
    std::optional<QString> scope() const { return m_scope; }

    void check(const QString &token, Reply<TokenCheck> done) const;
    // Fire and forget: the answer is ignored.
    void logout(const QString &token) const;
    void startEmail(const QString &email, Reply<void> done) const;
    // Only the code's digits are sent.
    void verifyEmail(const QString &email, const QString &code, Reply<Session> done) const;
    void login(const QString &identifier, const QString &password, Reply<Session> done) const;

    // The answer's object, or the failure the player is shown.
    static std::expected<QJsonObject, Failure> read(const WebAnswer &answer);
    // The user under "user": every field a string or empty; none unless an object.
    static std::optional<User> readUser(const QJsonValue &value);
    // A whole number in int range, else none.
    static std::optional<int> wholeSeconds(const QJsonValue &value);
    // The digits of a typed code, in order.
    static QString codeDigits(const QString &typed);

private:
    void postJSON(const QString &path, QJsonObject body, Reply<QJsonObject> done) const;
    void signIn(const QString &path, const QJsonObject &body, Reply<Session> done) const;

    QUrl m_base;
    std::optional<QString> m_scope;
    WebTransport::Send m_transport;
};
