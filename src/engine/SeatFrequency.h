#pragma once

#include <QString>

// One row of the field's frequency list: an open position, or a sector no position covers.
struct SeatFrequency
{
    QString id;       // the position's id, or the sector's when no position covers it
    QString label;    // the full label (shortened only where shown)
    QString freq;     // as the engine gives it
    QString workedBy; // "human", "kestrel"; anything else counts as automatic

    friend bool operator==(const SeatFrequency &, const SeatFrequency &) = default;
};
