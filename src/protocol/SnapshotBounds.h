#pragma once

#include "protocol/WorldSnapshot.h"

#include <QtGlobal>

#include <chrono>
#include <functional>

// What bounding a snapshot (WorldSnapshot::bound) left out, told in one logged line; for the
// readers that bound while they read as well. An engine that keeps sending oversized pictures
// would otherwise write a line for each: at most one line goes out per pace, and the next one
// says how many were held back since. Any thread.
namespace SnapshotBounds {
inline constexpr std::chrono::milliseconds defaultLogPace{10'000};
void log(double worldTimeSec, qsizetype duplicates, qsizetype beyond, qsizetype cutTexts, qsizetype offEarth = 0);
// The pace of those lines (zero: one per snapshot) and the clock it is kept by, in milliseconds
// (empty: a monotonic clock). Held back lines are forgotten.
void setLogPace(std::chrono::milliseconds every, std::function<qint64()> clockMs = {});
// Bounds a snapshot whose aircraft list stopped at its bound with `beyond` records unread.
void apply(WorldSnapshot &snapshot, qsizetype beyond);
}
