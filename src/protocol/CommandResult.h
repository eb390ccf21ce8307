#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <expected>

// The outcome of one numbered command or coordination message.
struct CommandResult
{
    qint64 seq = 0;
    bool ok = false;
    QString reason;

    // Fails only when the value is not a JSON object; every field falls back to its default.
    static std::expected<CommandResult, QString> fromJson(const QJsonValue &value);
    static CommandResult fromObject(const QJsonObject &o);
};
