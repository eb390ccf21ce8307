#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

// One chart drawn over the radar: its polylines and the labelled points along them. Points are
// [latitude, longitude] in degrees, kept as the core gave them (any length).
struct ChartOverlay
{
    struct Label
    {
        QList<double> at;
        QString name;
        std::optional<QString> alt;
        std::optional<QString> note;
        bool strong = false;
        friend bool operator==(const Label &, const Label &) = default;
    };

    QString kind;
    QString color;
    double width = 0;
    QList<double> dash;
    QList<QList<QList<double>>> lines;
    QList<Label> labels;
    std::optional<QString> title;

    friend bool operator==(const ChartOverlay &, const ChartOverlay &) = default;

    // The core's answer: a JSON array of overlays. One bad member anywhere fails it all.
    static std::expected<QList<ChartOverlay>, QString> decodeList(const QByteArray &json);
};
