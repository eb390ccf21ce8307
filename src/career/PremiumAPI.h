#pragma once

#include "engine/WebTransport.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <expected>
#include <functional>
#include <optional>

// The AI-credits client of the web API: the client header and the premium account's bearer.
class PremiumAPI
{
public:
    // The credit status of the account.
    struct Status
    {
        qint64 credits = 0;
        qint64 spentTodayCredits = 0;
        qint64 dailyCapCredits = 0;
        qint64 maxDailyCapCredits = 0;
        bool open = false;
        bool operator==(const Status &) const = default;
    };
    // A credit pack on offer; a credit is a tenth of a US cent.
    struct Pack
    {
        QString id;
        qint64 priceCents = 0;
        qint64 credits = 0;
        bool operator==(const Pack &) const = default;
    };
    struct Failure
    {
        enum class Kind { rest, signedOut, outOfCredits, unavailable, failed };
        Kind kind = Kind::failed;
        qint64 seconds = 0; // rest: how long to wait
        bool operator==(const Failure &) const = default;
    };
    template<typename T>
    using Reply = std::function<void(const std::expected<T, Failure> &)>;

    explicit PremiumAPI(const QUrl &base, WebTransport::Send transport = {});

    // POST with a body, GET without; success is exactly 200 with a JSON object.
    void request(const QString &path, const std::optional<QString> &token, const std::optional<QJsonObject> &body,
                 int timeoutMs, Reply<QJsonObject> done) const;
    // The daily limit the service now holds.
    void setDailyCap(const QString &token, qint64 credits, Reply<qint64> done) const;

    // The failure an answer other than a success stands for.
    static Failure failure(const WebAnswer &answer);
    // "Retry-After" as whole seconds: an optional sign and digits, nothing else, within 64 bits.
    static std::optional<qint64> retryAfter(const QByteArray &header);
    // A JSON number as a whole number, held at the 64-bit range (1e30 is no undefined cast).
    static qint64 saturatedInteger(const QJsonValue &value);

private:
    QUrl m_base;
    WebTransport::Send m_transport;
};
