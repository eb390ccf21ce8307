// The scope over the real stand-in core, simulating in-process: a position is taken and the
// live traffic drawn offscreen, on the radar for an approach seat and on the ground radar for
// a tower seat. Saves the pictures into QF_SHOT_DIR when set.

#include "engine/SessionRoadKit.h"
#include "engine/SessionTestKit.h"

#include "engine/JSCoreHost.h"
#include "protocol/ClientMessage.h"
#include "radar/ScopeRenderer.h"
#include "radar/ScopeShared.h"
#include "radar/ScopeStyleModel.h"
#include "scope/ScopeScreen.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

class TestScopeShot : public QObject
{
    Q_OBJECT
private slots:
    void liveTraffic_data();
    void liveTraffic();
};

void TestScopeShot::liveTraffic_data()
{
    QTest::addColumn<QString>("seat"); // the word in the position's name
    QTest::addColumn<QString>("file");
    QTest::newRow("approach radar") << QStringLiteral("Approach") << QStringLiteral("scope");
    QTest::newRow("tower ground radar") << QStringLiteral("Tower") << QStringLiteral("scope-tower");
}

void TestScopeShot::liveTraffic()
{
    QFETCH(QString, seat);
    QFETCH(QString, file);
    if (!QFileInfo::exists(coreScript))
        QSKIP("the stand-in core is not built (target qf_sim_runtime)");
    Road road;
    QVERIFY2(road.core->problem().isEmpty(), qPrintable(road.core->problem()));
    SettingsStore &store = road.store;
    EngineSession &session = *road.session;

    bool loaded = false;
    session.loadCatalog([&loaded] { loaded = true; });
    QVERIFY(QTest::qWaitFor([&] { return loaded; }, 20000));
    bool mapped = false;
    session.loadMap([&mapped] { mapped = true; });
    QVERIFY(QTest::qWaitFor([&] { return mapped; }, 20000));
    QVERIFY(session.map());
    session.startOnDevice(20);
    QVERIFY(QTest::qWaitFor([&] { return !session.positions().isEmpty() && session.aircraft().size() >= 20; }, 90000));

    // The busiest position of the kind: the traffic follows the hour of the day, so at night a
    // fixed choice can be nearly empty.
    std::optional<OpenPosition> position;
    for (const OpenPosition &p : session.positions()) {
        if (p.label.contains(seat) && (!position || p.aircraftCount > position->aircraftCount))
            position = p;
    }
    QVERIFY(position);
    session.setLastClaim(position->id);
    session.send(ClientMessage::claim(position->id));
    QVERIFY(QTest::qWaitFor([&] { return !session.mySectorIds().isEmpty(); }, 20000));

    ScopeShared shared;
    ScopeStyleModel style(store);
    ScopeScreen::Parts scopeParts;
    scopeParts.store = &store;
    scopeParts.style = &style;
    scopeParts.shared = &shared;
    scopeParts.animate = false;
    ScopeScreen screen(session, scopeParts);
    screen.resize(1600, 1000);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QVERIFY(QTest::qWaitFor([&] { return !screen.hits().hits.isEmpty(); }, 20000));
    // Some of the player's own traffic is drawn, and it can be selected.
    const auto own = std::find_if(session.aircraft().cbegin(), session.aircraft().cend(),
                                  [&](const AircraftState &a) { return session.isMine(a); });
    if (own != session.aircraft().cend())
        screen.setSelectedId(own->id);
    QTest::qWait(1500);
    QVERIFY(screen.framesDrawn() > 10);

    const QString out = qEnvironmentVariable("QF_SHOT_DIR");
    if (!out.isEmpty()) {
        QDir().mkpath(out);
        QVERIFY(screen.grab().save(out + QLatin1Char('/') + file + QStringLiteral(".png")));
        screen.resize(900, 1200);
        QTest::qWait(400);
        QVERIFY(screen.grab().save(out + QLatin1Char('/') + file + QStringLiteral("-narrow.png")));
    }
}

QTEST_MAIN(TestScopeShot)
#include "tst_scopeshot.moc"
