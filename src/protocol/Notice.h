#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <expected>

// A typed out-of-band notice ("mission", "mission_error", "score_sync", "score_event",
// "tower_cab", "xplane_ptt", ...); text is plain or JSON by kind.
struct Notice
{
    QString kind;
    QString callsign;
    QString text;

    static std::expected<Notice, QString> fromJson(const QJsonValue &value);
    static Notice fromObject(const QJsonObject &o);
};
