#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

struct RatingProgress;

// One row of the controller-rating table. Decoded strictly, never written.
struct Rating
{
    QString code;
    QString title;
    qint64 minPoints = 0;
    QString badgeColor; // "#RRGGBB"
    QStringList endorsements;

    bool operator==(const Rating &) const = default;

    // Where a points total stands on the table; ratings with equal minPoints keep their
    // table order.
    static RatingProgress progress(const QList<Rating> &ratings, qint64 points);

    // The core's "ratings" answer: a JSON array of ratings; one bad element fails the table.
    static std::expected<QList<Rating>, QString> decodeList(const QByteArray &json);
};

struct RatingProgress
{
    std::optional<Rating> current; // the highest reached; the lowest when none is
    std::optional<Rating> next;    // the first with more points than current needs
    double fraction = 0;           // 0..1 of the way from current to next; 1 at the top
};
