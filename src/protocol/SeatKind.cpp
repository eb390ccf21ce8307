/*
 * Maps seat kinds to raw values and labels, and a raw value back to its kind; the way back
 * compares against seatKindRawValue, so the spelling is kept in one switch.
 */
#include "protocol/SeatKind.h"

QString seatKindRawValue(SeatKind kind)
{
    switch (kind) {
    case SeatKind::ground: return QStringLiteral("ground");
    case SeatKind::tower: return QStringLiteral("tower");
    case SeatKind::approach: return QStringLiteral("approach");
    case SeatKind::center: return QStringLiteral("center");
    }
    return {};
}

std::optional<SeatKind> seatKindFromRawValue(QStringView text)
{
    // Finds only what allSeatKinds lists, so a new kind has to be added there as well as to both
    // switches.
    for (SeatKind k : allSeatKinds)
        if (text == seatKindRawValue(k))
            return k;
    return std::nullopt;
}

QString seatKindLabel(SeatKind kind)
{
    switch (kind) {
    case SeatKind::ground: return QStringLiteral("Ground");
    case SeatKind::tower: return QStringLiteral("Tower");
    case SeatKind::approach: return QStringLiteral("Approach");
    case SeatKind::center: return QStringLiteral("Center");
    }
    return {};
}
