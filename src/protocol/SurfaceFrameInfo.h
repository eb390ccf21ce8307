#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <expected>

// One ground-radar frame as the core's "surfaceFrame" answers it. Every key is required,
// also inside each traffic entry; one bad entry rejects the whole answer.
struct SurfaceFrameInfo
{
    struct Traffic
    {
        QString callsign;
        QStringList lines; // data-tag lines, top first
        bool arrival = false;
        bool readyPush = false;
        bool parked = false;
        bool onSurface = false;

        friend bool operator==(const Traffic &, const Traffic &) = default;
    };

    QMap<QString, QString> runways; // runway ref → "occupied", "arrival", "departure", …
    QString summary;
    QList<Traffic> traffic;
    QList<double> selectedPath; // lat, lon, lat, lon, …

    static const SurfaceFrameInfo &empty();
    static std::expected<SurfaceFrameInfo, QString> fromJson(const QByteArray &json);

    friend bool operator==(const SurfaceFrameInfo &, const SurfaceFrameInfo &) = default;
};
