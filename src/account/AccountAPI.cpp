/*
 * Builds the account requests, hands them to a replaceable transport and turns each answer into
 * either a JSON object or a Failure. A call such as postCareer takes its request from request(),
 * passes it to send(), and gets the outcome back through read() in its callback, so the rules for
 * success and failure sit in one place.
 */
#include "account/AccountAPI.h"

#include "engine/WebBase.h"

#include <QJsonDocument>

AccountAPI::AccountAPI(const QUrl &base, WebTransport::Send transport)
    : m_base(base)
    , m_transport(WebTransport::orNetwork(std::move(transport)))
{
}

WebRequest AccountAPI::request(const QString &path, const std::optional<QString> &token) const
{
    WebRequest request;
    request.url = WebBase::join(m_base, path);
    request.timeoutMs = 20'000;
    request.addHeader(WebBase::clientHeader, WebBase::clientTag().toUtf8());
    // Without a token the request goes out with no Authorization header at all.
    if (token)
        request.addHeader("Authorization", "Bearer " + token->toUtf8());
    return request;
}

std::expected<QJsonObject, AccountAPI::Failure> AccountAPI::read(const WebAnswer &answer)
{
    if (answer.error)
        return std::unexpected(Failure::offline());
    if (!answer.status)
        return std::unexpected(Failure::failed(0));
    const int status = *answer.status;
    if (status >= 200 && status <= 299) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(answer.body, &error);
        // Only an explicit false in "ok" counts as refusal: {"ok":false} with status 200 gives
        // failed(200), while an object without "ok" succeeds.
        if (error.error == QJsonParseError::NoError && document.isObject()
            && document.object().value(QLatin1StringView("ok")) != QJsonValue(false))
            return document.object();
        return std::unexpected(Failure::failed(status));
    }
    if (status == 401)
        return std::unexpected(Failure::signedOut());
    return std::unexpected(Failure::failed(status));
}

void AccountAPI::send(const WebRequest &request, Reply<QJsonObject> done) const
{
    // The callback holds its own copy of done and does not capture this, so it needs nothing from
    // the AccountAPI object when the answer arrives.
    m_transport(request, [done](const WebAnswer &answer) { done(read(answer)); });
}

void AccountAPI::postCareer(const QString &token, const QJsonArray &records, Reply<QSet<QString>> done) const
{
    WebRequest post = request(QStringLiteral("api/profile/career"), token);
    post.method = "POST";
    post.addHeader("Content-Type", "application/json");
    post.body = QJsonDocument(QJsonObject{{QStringLiteral("shifts"), records}}).toJson(QJsonDocument::Compact);
    send(post, [done](const std::expected<QJsonObject, Failure> &answer) {
        if (!answer)
            return done(std::unexpected(answer.error()));
        // A missing list gives an empty set, not a failure, and entries that are not strings are
        // skipped. Ids are lowercased, "AB1" to "ab1", so callers must compare in lower case.
        QSet<QString> accepted;
        const QJsonValue list = answer->value(QLatin1StringView("accepted"));
        if (list.isArray())
            for (const QJsonValue &id : list.toArray())
                if (id.isString())
                    accepted.insert(id.toString().toLower());
        done(accepted);
    });
}
