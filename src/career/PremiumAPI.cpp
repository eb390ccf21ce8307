#include "career/PremiumAPI.h"

#include "engine/WebBase.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>
#include <limits>

PremiumAPI::PremiumAPI(const QUrl &base, WebTransport::Send transport)
    : m_base(base)
    , m_transport(WebTransport::orNetwork(std::move(transport)))
{
}

std::optional<qint64> PremiumAPI::retryAfter(const QByteArray &header)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const QString text = QString::fromLatin1(header);
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

qint64 PremiumAPI::saturatedInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double v = value.toDouble();
    if (std::isnan(v))
        return 0;
    if (v >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (v <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(v);
}

PremiumAPI::Failure PremiumAPI::failure(const WebAnswer &answer)
{
    using Kind = Failure::Kind;
    if (answer.error || !answer.status)
        return {Kind::failed, 0};
    const int status = *answer.status;
    if (status == 401)
        return {Kind::signedOut, 0};
    if (status == 402)
        return {Kind::outOfCredits, 0};
    if (status == 429 || status == 503) {
        const std::optional<qint64> wait = retryAfter(answer.header("retry-after"));
        if (!wait)
            return status == 503 ? Failure{Kind::unavailable, 0} : Failure{Kind::rest, 30};
        return {Kind::rest, std::max<qint64>(1, *wait)};
    }
    return {Kind::failed, 0};
}

void PremiumAPI::request(const QString &path, const std::optional<QString> &token, const std::optional<QJsonObject> &body,
                         int timeoutMs, Reply<QJsonObject> done) const
{
    WebRequest request;
    request.url = WebBase::join(m_base, path);
    request.timeoutMs = timeoutMs;
    request.method = body ? "POST" : "GET";
    request.addHeader("Content-Type", "application/json");
    request.addHeader(WebBase::clientHeader, WebBase::clientTag().toUtf8());
    if (token)
        request.addHeader("Authorization", "Bearer " + token->toUtf8());
    if (body)
        request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    m_transport(request, [done](const WebAnswer &answer) {
        if (!answer.error && answer.status == 200) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(answer.body, &error);
            if (error.error == QJsonParseError::NoError && document.isObject())
                return done(document.object());
            return done(std::unexpected(Failure{Failure::Kind::failed, 0}));
        }
        done(std::unexpected(failure(answer)));
    });
}

void PremiumAPI::setDailyCap(const QString &token, qint64 credits, Reply<qint64> done) const
{
    request(QStringLiteral("api/premium/cap"), token, QJsonObject{{QStringLiteral("dailyCapCredits"), credits}}, 15'000,
            [done](const std::expected<QJsonObject, Failure> &answer) {
                if (!answer)
                    return done(std::unexpected(answer.error()));
                done(saturatedInteger(answer->value(QLatin1StringView("dailyCapCredits"))));
            });
}
