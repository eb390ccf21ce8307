// The lobby over the real stand-in core: its catalogue and the open positions it reports,
// drawn offscreen. Saves lobby.png (and lobby-narrow.png) into QF_SHOT_DIR when set.

#include "engine/SessionRoadKit.h"
#include "common/TestPaths.h"
#include "engine/SessionTestKit.h"

#include "theme/Theme.h"
#include "engine/JSCoreHost.h"
#include "lobby/BriefingView.h"
#include "lobby/LobbyModel.h"
#include "lobby/LobbyView.h"
#include "lobby/PlayPane.h"
#include "lobby/SeatChooser.h"

#include <QApplication>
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
    // The session's own start in the app, with the steady day, so the picture has traffic at
    // any hour.
    // The app's own look: its fonts, the Fusion style and the dark palette.
    Theme::registerFonts((qfBinDir() + QStringLiteral("/fonts")));
    Theme::applyDarkLook(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    Road road;
    QVERIFY2(road.core->problem().isEmpty(), qPrintable(road.core->problem()));
    EngineSession &session = *road.session;
    bool loaded = false;
    session.loadCatalog([&loaded] { loaded = true; });
    QVERIFY(QTest::qWaitFor([&] { return loaded; }, 20000));
    QVERIFY(session.catalog());
    session.startOnDevice(3);
    QVERIFY(road.live());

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

        // The briefing as the sheet a narrow lobby opens.
        BriefingView sheet(session, *chooser.selectedPosition(), {}, {}, {}, false);
        sheet.resize(960, 820);
        sheet.show();
        QVERIFY(QTest::qWaitFor([&] { return sheet.briefing().has_value(); }, 20000));
        QTest::qWait(200);
        QVERIFY(sheet.grab().save(out + QStringLiteral("/briefing-sheet.png")));
    }
}

QTEST_MAIN(TestLobbyShot)
#include "tst_lobbyshot.moc"
