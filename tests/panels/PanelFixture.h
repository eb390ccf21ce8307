#pragma once

// A session with the small seat airspace of the engine tests (radar "ME" at KLAX, its San Diego
// neighbour "NB", KSAN's tower "TWR" and ground "GND"), for the side panels.

#include "engine/SeatFixture.h"
#include "PanelPicture.h"

#include <QDir>
#include <QLocale>
#include <QTest>
#include <QWidget>

#include <memory>

struct PanelFixture
{
    SessionEnv env;
    std::unique_ptr<EngineSession> session = env.makeSession();

    // Holds `sector` ("ME", "TWR", "GND"; empty for none), the relief over.
    explicit PanelFixture(const QString &sector = QStringLiteral("ME"))
    {
        seat::take(*session, sector);
        session->setWorldTimeSec(100);
        session->setReliefUntilSec(0);
    }

    // The scope's alerts as the core would answer them.
    void alerts(const QString &json)
    {
        env.core.answer(CoreCall::alerts, json);
        session->setWorldTimeSec(session->worldTimeSec() + 1);
        session->refreshAlerts();
        settle();
    }

    static AircraftState aircraft(const QString &callsign, const QString &owner = QStringLiteral("ME"))
    {
        AircraftState a = aircraftNamed(callsign);
        a.ownerSectorId = owner;
        a.type = QStringLiteral("B738");
        a.altFt = 8000;
        return a;
    }
};
