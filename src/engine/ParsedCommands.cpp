/*
 * Turns one answer of the core into a result with two outcomes: compact JSON text of the commands,
 * or a sentence for the player. A missing answer, broken JSON and a refusal all end in the second.
 */
#include "engine/ParsedCommands.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

std::expected<QString, QString> ParsedCommands::read(const CoreAnswer &answer)
{
    if (!answer)
        return std::unexpected(couldNotRead());
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(answer->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::unexpected(couldNotRead());
    const QJsonObject object = doc.object();
    // Only the Boolean true passes: "ok" given as 1 or "true", or true without "commands", goes on
    // to the error text below.
    if (object.value(QLatin1StringView("ok")) == QJsonValue(true) && object.contains(QLatin1StringView("commands"))) {
        const QJsonValue commands = object.value(QLatin1StringView("commands"));
        if (commands.isArray())
            return QString::fromUtf8(QJsonDocument(commands.toArray()).toJson(QJsonDocument::Compact));
        if (commands.isObject())
            return QString::fromUtf8(QJsonDocument(commands.toObject()).toJson(QJsonDocument::Compact));
        return QStringLiteral("[]");
    }
    const QJsonValue text = object.value(QLatin1StringView("error"));
    return std::unexpected(text.isString() ? text.toString() : couldNotRead());
}
