#pragma once

#include "protocol/AircraftState.h"

#include <QList>

class EngineSession;

// The player's strip board.
class TrafficPanel
{
public:
    // The aircraft about to enter the player's airspace, in the order they are listed:
    // airborne aircraft that are not the player's, not offered to the player, visible, and whose
    // next sector or point-out is one of the held sectors. Point-outs to the player come first,
    // then the nearest. Nothing without a held sector.
    static QList<AircraftState> inbound(const EngineSession &session);
};
