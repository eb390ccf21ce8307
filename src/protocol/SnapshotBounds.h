#pragma once

#include "protocol/WorldSnapshot.h"

// What bounding a snapshot (WorldSnapshot::bound) left out, told in one logged line; for the
// readers that bound while they read as well.
namespace SnapshotBounds {
void log(double worldTimeSec, qsizetype duplicates, qsizetype beyond, qsizetype cutTexts);
// Bounds a snapshot whose aircraft list stopped at its bound with `beyond` records unread.
void apply(WorldSnapshot &snapshot, qsizetype beyond);
}
