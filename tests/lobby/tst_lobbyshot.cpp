// The lobby over the real stand-in core: its catalogue and the open positions it reports,
// drawn offscreen. Saves lobby.png (and lobby-narrow.png) into QF_SHOT_DIR when set.

#include "engine/SessionRoadKit.h"
#include "engine/SessionTestKit.h"

#include "engine/JSCoreHost.h"
#include "lobby/BriefingView.h"
#include "lobby/LobbyModel.h"
#include "lobby/LobbyView.h"
#include "lobby/PlayPane.h"
#include "lobby/SeatChooser.h"
#include "protocol/ServerMessage.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

class TestLobbyShot : public QObject
{
    Q_OBJECT
private slots:
    void realCatalogue();
};

void TestLobbyShot::realCatalogue()
{
    if (!QFileInfo::exists(coreScript))
        QSKIP("the stand-in core is not built (target qf_sim_runtime)");
    Road road;
    QVERIFY2(road.core->problem().isEmpty(), qPrintable(road.core->problem()));
    JSCoreHost &host = *road.core;
    EngineSession &session = *road.session;
    session.setEndpoint(EngineEndpoint::onDevice);

    // Only what the lobby reads of the engine's messages.
    bool snapshot = false;
    host.onServerJSON = [&session, &snapshot](const QString &json) {
        const auto message = ServerMessage::decode(json.toUtf8());
        if (!message)
            return;
        if (message->sectorState)
            session.setPositions(message->sectorState->positions);
        if (message->snapshot) {
            snapshot = true;
            session.setAircraft(message->snapshot->aircraft);
            session.setPhase(EngineSession::Phase::live());
        }
    };
    bool loaded = false;
    session.loadCatalog([&loaded] { loaded = true; });
    QVERIFY(QTest::qWaitFor([&] { return loaded; }, 20000));
    QVERIFY(session.catalog());
    host.post(CoreCall::startLocal, {qint64(1), QStringLiteral("real"), QString()});
    bool said = false;
    host.call(CoreCall::hello, {QStringLiteral("Mac"), QString()}, [&](CoreAnswer hello) {
        if (hello)
            host.post(CoreCall::sendLocal, {*hello});
        said = true;
    });
    QVERIFY(QTest::qWaitFor([&] { return said && !session.positions().isEmpty(); }, 30000));
    QVERIFY(QTest::qWaitFor([&] { return snapshot; }, 30000));

    LobbyModel model;
    LobbyView view(session, model, {});
    view.resize(1440, 900);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // Every kind lists something, and the featured seat is placed and briefed.
    const SeatChooser &chooser = view.playPane()->chooser();
    for (SeatKind kind : allSeatKinds)
        QVERIFY2(!chooser.positionsOfKind(kind).isEmpty(), qPrintable(seatKindLabel(kind)));
    QVERIFY(model.placed());
    QVERIFY(model.selectedId());
    QVERIFY(chooser.selectedPosition());
    QVERIFY(view.playPane()->briefing());
    QVERIFY(QTest::qWaitFor([&] { return view.playPane()->briefing()->briefing().has_value(); }, 20000));
    QTest::qWait(400);

    const QString out = qEnvironmentVariable("QF_SHOT_DIR");
    if (!out.isEmpty()) {
        QDir().mkpath(out);
        QVERIFY(view.grab().save(out + QStringLiteral("/lobby.png")));
        view.resize(1000, 760);
        QTest::qWait(200);
        QVERIFY(view.grab().save(out + QStringLiteral("/lobby-narrow.png")));
        model.setQuery(QStringLiteral("lax"));
        QTest::qWait(200);
        QVERIFY(view.grab().save(out + QStringLiteral("/lobby-search.png")));
    }
}

QTEST_MAIN(TestLobbyShot)
#include "tst_lobbyshot.moc"
