// What the scope hosts for hand-overs: the relief briefing as its right-hand column while the
// relief runs (and gone after), and the surface line in the dock of a tower seat, whose cab
// slot holds the button the screen was given.
#include "engine/SeatFixture.h"
#include "panels/ReliefPanel.h"
#include "panels/SurfaceLineView.h"
#include "radar/ScopeShared.h"
#include "radar/ScopeStyleModel.h"
#include "scope/ScopeScreen.h"

#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Members are destroyed in reverse order, so the screen goes first, before the session, shared
// state and style it works with; keep it last.
struct Fixture
{
    SessionEnv env;
    std::unique_ptr<EngineSession> session = env.makeSession();
    ScopeShared shared;
    ScopeStyleModel style{env.store};
    std::unique_ptr<ScopeScreen> screen;

    // The caller's parts keep what it set, such as the cab button; store, style and shared are
    // filled in here. Animation is off so that checks don't wait on it.
    explicit Fixture(const QString &seatId, ScopeScreen::Parts parts = {})
    {
        session->setEndpoint(EngineEndpoint::onDevice);
        seat::take(*session, seatId);
        session->setWorldTimeSec(100);
        parts.store = &env.store;
        parts.style = &style;
        parts.shared = &shared;
        parts.animate = false;
        screen = std::make_unique<ScopeScreen>(*session, std::move(parts));
        screen->resize(1400, 900);
        screen->show();
        settle();
    }
};

} // namespace

class TestScopeBriefing : public QObject
{
    Q_OBJECT
private slots:
    void reliefColumn()
    {
        Fixture f(u"ME"_s);
        QVERIFY(!f.screen->findChild<ReliefPanel *>());
        // The clock stands at 100, so the relief runs for 90 more seconds.
        f.session->setReliefUntilSec(190);
        QTRY_VERIFY(f.screen->findChild<ReliefPanel *>());
        // The panel's briefing is asked of the core once, not once per refresh.
        QTRY_COMPARE(f.env.core.count(CoreCall::relief), 1);
        f.session->setWorldTimeSec(200); // the world clock passes the relief's end
        QTRY_VERIFY(!f.screen->findChild<ReliefPanel *>());
    }

    void towerDockHasTheSurfaceLine()
    {
        ScopeScreen::Parts parts;
        // Declared before the fixture, so it outlives the screen whose callback counts in it.
        int cabs = 0;
        parts.towerCabButton = [&cabs](EngineSession &, const AircraftState &a) -> QWidget * {
            ++cabs;
            auto *b = new QPushButton(u"Cab "_s + a.callsign);
            b->setObjectName(u"cabButton"_s);
            return b;
        };
        Fixture f(u"TWR"_s, parts);
        f.env.core.answer(CoreCall::dock, u"{}"_s);
        // Two kinds of item: one with a command is found under that command, "taxi 27", and one
        // with a slot under "slot:" and its name, here "slot:cab".
        f.env.core.answer(CoreCall::surfaceDock,
                          uR"({"label":"SWA12","items":[{"cmd":"taxi 27","text":"Taxi 27"},{"slot":"cab"}]})"_s);
        // Owned by the seat held and taxiing at its airport, so that selecting it brings up the
        // surface line.
        AircraftState a = aircraftNamed(u"SWA12"_s);
        a.ownerSectorId = u"TWR"_s;
        a.origin = u"KSAN"_s;
        a.destination = u"KLAX"_s;
        a.phase = u"taxi"_s;
        f.session->setAircraft({a});
        f.screen->setSelectedId(a.id);
        QTRY_VERIFY(f.screen->findChild<SurfaceLineView *>());
        SurfaceLineView *line = f.screen->findChild<SurfaceLineView *>();
        QTRY_VERIFY(line->itemWidget(u"taxi 27"_s));
        QVERIFY(line->itemWidget(u"slot:cab"_s));
        QCOMPARE(line->itemWidget(u"slot:cab"_s)->objectName(), u"cabButton"_s);
        // The line takes the button it was given and has it made once, even though the dock may
        // lay itself out again.
        QCOMPARE(cabs, 1);
    }
};

// Supplies main() and the QApplication the screen needs.
QTEST_MAIN(TestScopeBriefing)
#include "tst_scopebriefing.moc"
