#pragma once

#include <QString>

#include <cstdint>

// One synthesis request: the transmission's own text, the form to speak, who speaks and the
// seed every voice choice derives from (a pilot's callsign, a controller's sector).
struct VoiceLine
{
    QString text;
    QString spoken;
    QString speaker;
    QString seed;
    double pace = 1.0;

    // The speaking-rate factor as the engines use it: within 0.5…2, 1 for a value that is
    // not a number.
    static double usablePace(double pace);
};

// FNV-1a (32 bits) over the seed's UTF-8 bytes: the same number on every run and machine.
std::uint32_t stableSeedHash(const QString &seed);
