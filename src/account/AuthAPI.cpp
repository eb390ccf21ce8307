#include "account/AuthAPI.h"

#include "engine/WebBase.h"

#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace {

QString unexpected(int status)
{
    return QStringLiteral("Quillfield didn't answer as expected (HTTP %1). Please try again.").arg(status);
}

} // namespace

AuthAPI::AuthAPI(const QUrl &base, const std::optional<QString> &scope, WebTransport::Send transport)
    : m_base(base)
    , m_scope(scope)
    , m_transport(WebTransport::orNetwork(std::move(transport)))
{
}

AuthAPI AuthAPI::forAccount(const Account &account, WebTransport::Send transport)
{
    const std::optional<QString> scope = account.purpose() == Account::Purpose::premium
                                             ? std::optional<QString>(QStringLiteral("premium"))
                                             : std::nullopt;
    return AuthAPI(WebBase::httpBase(account.base()), scope, std::move(transport));
}

std::optional<int> AuthAPI::wholeSeconds(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double v = value.toDouble();
    if (!std::isfinite(v) || std::floor(v) != v || v < std::numeric_limits<int>::min()
        || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(v);
}

std::expected<QJsonObject, AuthAPI::Failure> AuthAPI::read(const WebAnswer &answer)
{
    if (answer.error)
        return std::unexpected(Failure{QStringLiteral("Couldn't reach Quillfield: ") + *answer.error, 0, std::nullopt});
    const int status = answer.status.value_or(0);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(answer.body, &parseError);
    const bool isObject = parseError.error == QJsonParseError::NoError && document.isObject();
    const QJsonObject object = isObject ? document.object() : QJsonObject();
    const bool okFalse = object.value(QLatin1StringView("ok")) == QJsonValue(false);
    if (answer.status && status >= 200 && status <= 299 && isObject && !okFalse)
        return object;
    Failure failure;
    failure.status = status;
    const QJsonValue error = object.value(QLatin1StringView("error"));
    failure.message = error.isString() && !error.toString().isEmpty() ? error.toString() : unexpected(status);
    if (isObject)
        failure.retryInSec = wholeSeconds(object.value(QLatin1StringView("retryInSec")));
    return std::unexpected(failure);
}

std::optional<AuthAPI::User> AuthAPI::readUser(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto text = [&o](const char *key) {
        const QJsonValue v = o.value(QLatin1StringView(key));
        return v.isString() ? v.toString() : QString();
    };
    return User{text("username"), text("displayName"), text("email"), text("callsign")};
}

QString AuthAPI::codeDigits(const QString &typed)
{
    QString digits;
    for (const QChar c : typed)
        if (c.isNumber())
            digits.append(c);
    return digits;
}

void AuthAPI::check(const QString &token, Reply<TokenCheck> done) const
{
    WebRequest request;
    request.method = "GET";
    request.url = WebBase::join(m_base, QStringLiteral("api/auth/me"));
    request.addHeader("Authorization", "Bearer " + token.toUtf8());
    request.timeoutMs = 15'000;
    m_transport(request, [done](const WebAnswer &answer) {
        const std::expected<QJsonObject, Failure> object = read(answer);
        if (!object)
            return done(std::unexpected(object.error()));
        if (object->value(QLatin1StringView("authenticated")) != QJsonValue(true))
            return done(TokenCheck());
        done(TokenCheck(readUser(object->value(QLatin1StringView("user")))));
    });
}

void AuthAPI::logout(const QString &token) const
{
    WebRequest request;
    request.method = "POST";
    request.url = WebBase::join(m_base, QStringLiteral("api/auth/logout"));
    request.addHeader("Authorization", "Bearer " + token.toUtf8());
    request.timeoutMs = 10'000;
    m_transport(request, [](const WebAnswer &) {});
}

void AuthAPI::postJSON(const QString &path, QJsonObject body, Reply<QJsonObject> done) const
{
    if (m_scope)
        body.insert(QLatin1StringView("scope"), *m_scope);
    WebRequest request;
    request.method = "POST";
    request.url = WebBase::join(m_base, path);
    request.addHeader("Content-Type", "application/json");
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.timeoutMs = 20'000;
    m_transport(request, [done](const WebAnswer &answer) { done(read(answer)); });
}

void AuthAPI::startEmail(const QString &email, Reply<void> done) const
{
    postJSON(QStringLiteral("api/auth/email/start"), QJsonObject{{QStringLiteral("email"), email}},
             [done](const std::expected<QJsonObject, Failure> &answer) {
                 if (!answer)
                     return done(std::unexpected(answer.error()));
                 done({});
             });
}

void AuthAPI::signIn(const QString &path, const QJsonObject &body, Reply<Session> done) const
{
    postJSON(path, body, [done](const std::expected<QJsonObject, Failure> &answer) {
        if (!answer)
            return done(std::unexpected(answer.error()));
        const QJsonValue token = answer->value(QLatin1StringView("token"));
        const std::optional<User> user = readUser(answer->value(QLatin1StringView("user")));
        if (!token.isString() || token.toString().isEmpty() || !user)
            return done(std::unexpected(
                Failure{QStringLiteral("Quillfield didn't send a sign-in back. Please try again."), 200, std::nullopt}));
        done(Session{token.toString(), *user});
    });
}

void AuthAPI::verifyEmail(const QString &email, const QString &code, Reply<Session> done) const
{
    signIn(QStringLiteral("api/auth/email/verify"),
           QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("code"), codeDigits(code)}}, std::move(done));
}

void AuthAPI::login(const QString &identifier, const QString &password, Reply<Session> done) const
{
    signIn(QStringLiteral("api/auth/login"),
           QJsonObject{{QStringLiteral("identifier"), identifier}, {QStringLiteral("password"), password}},
           std::move(done));
}
