#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

// The core's "focusRing" answer: a circle it proposes around the player's sectors.
struct FocusRingInfo
{
    double lat = 0;
    double lon = 0;
    double radiusNm = 0;

    // Strict: all three numbers required. "null" is no ring and fails like any non-object.
    static std::expected<FocusRingInfo, QString> fromJson(const QByteArray &json);

    friend bool operator==(const FocusRingInfo &, const FocusRingInfo &) = default;
};
