#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The kind of position a player takes; also the lobby's filter, in this order.
enum class SeatKind { ground, tower, approach, center };

inline constexpr std::array<SeatKind, 4> allSeatKinds{SeatKind::ground, SeatKind::tower,
                                                      SeatKind::approach, SeatKind::center};

// "ground", "tower", "approach", "center".
QString seatKindRawValue(SeatKind kind);
// Exactly the four raw values (case-sensitive, no trimming); anything else is no kind.
std::optional<SeatKind> seatKindFromRawValue(QStringView text);
// "Ground", "Tower", "Approach", "Center".
QString seatKindLabel(SeatKind kind);
