#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>

// One row of the controller-rating table. Decoded strictly, never written.
struct Rating
{
    QString code;
    QString title;
    qint64 minPoints = 0;
    QString badgeColor; // "#RRGGBB"
    QStringList endorsements;

    bool operator==(const Rating &) const = default;

    // The core's "ratings" answer: a JSON array of ratings; one bad element fails the table.
    static std::expected<QList<Rating>, QString> decodeList(const QByteArray &json);
};
