#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// The core's "alerts" answer: conflict pairs and minimum-safe-altitude warnings.
struct ScopeAlerts
{
    struct Pair
    {
        QString a;
        QString b;
        std::optional<double> inSec; // absent: the conflict exists now

        friend bool operator==(const Pair &, const Pair &) = default;
    };

    QList<Pair> conflicts;
    QStringList msaw;

    static const ScopeAlerts &empty();
    // Strict: `conflicts` and `msaw` required, `inSec` optional.
    static std::expected<ScopeAlerts, QString> fromJson(const QByteArray &json);

    // The most urgent conflict involving the callsign (exact match): a conflict now counts as
    // -1 s; the earlier entry wins a tie.
    std::optional<Pair> soonestConflict(const QString &callsign) const;

    friend bool operator==(const ScopeAlerts &, const ScopeAlerts &) = default;
};
