#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// The core's "surfaceDock" answer: the row of ready-made surface moves the dock offers for the
// selected aircraft. `label` and `items` are required; every item key is optional (null reads
// as absent) but a present key of the wrong type rejects the row.
struct SurfaceDockLine
{
    struct Preview
    {
        QList<double> pathLatlon; // lat, lon, lat, lon, …
        QStringList taxiways;

        friend bool operator==(const Preview &, const Preview &) = default;
    };
    struct Item
    {
        std::optional<QString> cmd;
        std::optional<QString> text;
        std::optional<bool> wide;
        std::optional<bool> go;
        std::optional<bool> cur;
        std::optional<bool> staged;
        std::optional<bool> held;
        std::optional<QString> title;
        std::optional<QString> slot; // "handoff", "release", "cab"
        std::optional<Preview> preview;

        // "slot:" + slot, else cmd, else text, else "".
        QString id() const;

        friend bool operator==(const Item &, const Item &) = default;
    };

    QString label;
    QList<Item> items;

    static std::expected<SurfaceDockLine, QString> fromJson(const QByteArray &json);

    friend bool operator==(const SurfaceDockLine &, const SurfaceDockLine &) = default;
};
