#pragma once

// A session with the small seat airspace of the engine tests (radar "ME" at KLAX, its San Diego
// neighbour "NB", KSAN's tower "TWR" and ground "GND"), for the side panels.

#include "engine/SeatFixture.h"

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

// Shows the widget at `size` on the ink background and saves it beside the test binaries.
inline bool grabTo(QWidget &w, const QString &name, QSize size = {360, 640})
{
    w.resize(size);
    w.setAutoFillBackground(true);
    QPalette p = w.palette();
    p.setColor(QPalette::Window, QColor(5, 8, 13));
    w.setPalette(p);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return false;
    QCoreApplication::processEvents();
    return w.grab().save(QStringLiteral(QF_BIN_DIR "/") + name + QStringLiteral(".png"));
}
