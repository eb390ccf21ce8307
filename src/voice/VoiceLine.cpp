/*
 * Bounds the pace of a voice line and hashes its seed by XOR then multiply, wrapping at 32 bits.
 */
#include "voice/VoiceLine.h"

#include <algorithm>
#include <cmath>

double VoiceLine::usablePace(double pace)
{
    if (!std::isfinite(pace))
        return 1.0;
    return std::clamp(pace, 0.5, 2.0);
}

std::uint32_t stableSeedHash(const QString &seed)
{
    std::uint32_t h = 0x811c9dc5u;
    for (const char c : seed.toUtf8()) {
        h ^= std::uint8_t(c);
        h *= 16777619u;
    }
    return h;
}
