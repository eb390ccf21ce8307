#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>

class EngineSession;
class QObject;

// The relieved controller's briefing, as the core's "relief" answer gives it. Every member is
// required; a missing member or a wrong type anywhere makes the whole answer unreadable.
struct ReliefData
{
    struct Field
    {
        QString field;
        QStringList runways;
        friend bool operator==(const Field &, const Field &) = default;
    };

    struct Item
    {
        QString cls;  // "warn" and "bad" are styled; anything else is plain
        QString text; // may hold the panel's small markup
        friend bool operator==(const Item &, const Item &) = default;
    };

    qint64 arriving = 0;
    qint64 departing = 0;
    qint64 passing = 0;
    qint64 onFrequency = 0;
    QStringList inbound;
    QList<Field> runways;
    QList<Item> items;
    QStringList cleared;

    static std::expected<ReliefData, QString> decode(const QByteArray &json);

    friend bool operator==(const ReliefData &, const ReliefData &) = default;
};

size_t qHash(const ReliefData::Field &field, size_t seed = 0);
size_t qHash(const ReliefData::Item &item, size_t seed = 0);

// What the core is told about the position at this moment: the player's own traffic, the
// traffic coming in, the held airfields, the predicted conflicts, every sector's label and
// whether the seat is a tower.
QJsonObject reliefRequest(const EngineSession &session);

// Asks the core for the briefing of the position as it stands now. `done` gets the decoded
// answer, or nothing when the core said nothing readable; it never runs once `context` is gone.
// The session is not changed.
void requestRelief(EngineSession &session, const QObject *context,
                   std::function<void(std::optional<ReliefData>)> done);
