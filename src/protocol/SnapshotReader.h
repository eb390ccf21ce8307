#pragma once

#include "protocol/ServerMessage.h"

#include <QByteArray>

#include <optional>

// Fast path for the largest and most frequent message, a bare snapshot: reads the JSON text
// straight into the records without building a document. It handles only plain input (one
// "snapshot" member, ASCII strings without escapes, ordinary numbers, shallow nesting) and
// gives nothing for anything else, which then takes the general decoder. Where it answers,
// the result equals the general decoder's.
struct SnapshotReader
{
    static std::optional<ServerMessage> tryDecode(const QByteArray &json);
};
