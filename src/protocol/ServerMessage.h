#pragma once

#include "protocol/Advice.h"
#include "protocol/CommandResult.h"
#include "protocol/Landline.h"
#include "protocol/Notice.h"
#include "protocol/Prewarm.h"
#include "protocol/SeatState.h"
#include "protocol/SectorState.h"
#include "protocol/ServerHello.h"
#include "protocol/Transmission.h"
#include "protocol/WorldSnapshot.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QString>
#include <expected>
#include <optional>

// One server message: any of the ten members (normally one). A present member that is not
// an object makes the whole message unreadable; inside a member every field is lenient.
struct ServerMessage
{
    std::optional<ServerHello> hello;
    std::optional<WorldSnapshot> snapshot;
    std::optional<SectorState> sectorState;
    std::optional<SeatState> seat;
    std::optional<Transmission> transmission;
    std::optional<CommandResult> commandResult;
    std::optional<Notice> notice;
    std::optional<Landline> landline;
    std::optional<Advice> advice;
    std::optional<Prewarm> prewarm;

    // Fails when the text is not JSON, the top level is not an object, or a present,
    // non-null member is not an object.
    static std::expected<ServerMessage, QString> decode(const QByteArray &json);
    static std::expected<ServerMessage, QString> fromJson(const QJsonValue &value);

    // Whether the text is an object whose one member is "snapshot" with an object value, found
    // without decoding it: such a message is wholly replaced by the next one like it. Anything
    // else, readable or not, answers false.
    static bool isBareSnapshot(QByteArrayView json);
};
