/*
 * Turns a WebRequest into a Qt network call and the reply into one WebAnswer. The closure from
 * network() picks its manager, turns the request down early when there is none or when a test
 * would leave this computer, and otherwise hangs two handlers on the reply. The progress handler
 * may abort it; the finished handler builds the answer and calls `done`. They share a heap-held
 * flag, because an abort ends in the finished handler too.
 */
#include "engine/WebTransport.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QHostAddress>

#include <memory>

namespace {
bool isLoopback(const QString &host)
{
    if (host.compare(QLatin1StringView("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
} // namespace

QByteArray WebRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QNetworkAccessManager &WebTransport::sharedManager()
{
    // The application owns the manager, so the pointer clears itself when the application goes and
    // the next call makes a new one.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

WebTransport::Send WebTransport::network(QNetworkAccessManager *manager)
{
    QPointer<QNetworkAccessManager> chosen(manager);
    // Remembers that no manager was given: a given one that has since been destroyed must end in
    // "No network.", not in a switch to the shared one.
    const bool own = manager == nullptr;
    return [chosen, own](const WebRequest &request, Done done) {
        QNetworkAccessManager *nam = own ? &sharedManager() : chosen.data();
        if (!nam) {
            // Queued, so `done` runs after the send has returned, as it does for a real reply.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [done] { done({QStringLiteral("No network."), {}, {}, {}}); },
                                      Qt::QueuedConnection);
            return;
        }
        if (qEnvironmentVariableIsSet("QF_TEST") && !isLoopback(request.url.host())) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [done] { done({QStringLiteral("No network under tests."), {}, {}, {}}); },
                                      Qt::QueuedConnection);
            return;
        }
        QNetworkRequest r(request.url);
        for (const auto &[key, value] : request.headers)
            r.setRawHeader(key, value);
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        r.setTransferTimeout(request.timeoutMs);
        QNetworkReply *reply = request.body.isEmpty() && request.method == "GET"
                                   ? nam->get(r)
                                   : nam->sendCustomRequest(r, request.method, request.body);
        auto tooLarge = std::make_shared<bool>(false);
        const qint64 limit = request.maxBytes;
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge, limit](qint64 received, qint64 total) {
            // `total` is -1 while the length is unknown, so `received` has to be checked as well.
            // The flag is set before abort(), which can run the finished handler before it
            // returns.
            if (received > limit || total > limit) {
                *tooLarge = true;
                reply->abort();
            }
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, tooLarge, done] {
            reply->deleteLater();
            WebAnswer answer;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // Asked first: the status may already have arrived, and a cut-off body would pass for
            // a whole answer.
            if (*tooLarge) {
                answer.error = QStringLiteral("The answer was too large.");
            } else if (status.isValid()) {
                // A 404 or 500 lands here too, with its body and no `error`.
                answer.status = status.toInt();
                answer.body = reply->readAll();
                for (const auto &[name, value] : reply->rawHeaderPairs())
                    answer.headers.insert(name.toLower(), value);
            } else {
                answer.error = reply->errorString();
            }
            done(answer);
        });
    };
}
