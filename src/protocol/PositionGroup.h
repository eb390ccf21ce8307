#pragma once

#include "protocol/OpenPosition.h"
#include "protocol/SeatKind.h"

#include <QList>
#include <QString>

#include <optional>

struct Catalog;

// One facility's block in the lobby's position list.
struct PositionGroup
{
    struct Section
    {
        std::optional<QString> title; // an area's name; none for the untitled rest
        QList<OpenPosition> positions;
        // The title, or "rest" for the untitled section.
        QString identity() const { return title.value_or(QStringLiteral("rest")); }
    };

    QString id;   // the facility id, or "other"
    QString name; // the facility's name, or "Other"
    QString code; // the facility's id; empty when the facility is not in the catalogue
    QList<Section> sections;

    qsizetype positionCount() const;

    // Builds the group for one facility bucket (positions already in display order).
    static PositionGroup group(const QString &key, const QList<OpenPosition> &bucket,
                               const Catalog &catalog, SeatKind kind);
};
