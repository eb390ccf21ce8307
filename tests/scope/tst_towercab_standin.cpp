// The tower cab end to end over the real core script at KLAS, where the west tower's 01L/01R
// departures cross 08L/26R: the Las Vegas Tower seat gets the cab snapshot during its relief
// briefing (a click then is refused in place), the west tower's heads-up after it, and "⏸ Hold"
// holds the west tower for 60 s. The scope's tower column shows the strip over the inset.
#include "engine/SessionRoadKit.h"
#include "common/TestPaths.h"
#include "engine/TowerModel.h"
#include "panels/PanelPicture.h"
#include "radar/ScopeShared.h"
#include "radar/ScopeStyleModel.h"
#include "scope/ScopeScreen.h"
#include "tower/TowerCabStrip.h"
#include "tower/TowerInsetPanel.h"

#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

QPushButton *button(QWidget &strip, const QString &label)
{
    for (auto *b : strip.findChildren<QPushButton *>())
        if (b->text() == label && b->isVisibleTo(&strip))
            return b;
    return nullptr;
}

bool partnerHeadsUp(const EngineSession &s)
{
    const auto &cab = s.tower().cab();
    return cab && cab->reservation && cab->reservation->sectorId == cab->partnerSectorId && cab->reservation->status == u"heads_up";
}

} // namespace

class TestTowerCabStandIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(coreScript))
            QSKIP(qPrintable(QStringLiteral("The core script is not in ") + qfBinDir() + QStringLiteral(" (build the runtime resources).")));
    }

    void klasTowerSeat()
    {
        Road road;
        const CustomSchedule steady = steadyDay(u"KLAS"_s, 60);
        road.schedules.save(steady);
        road.schedules.setActive(steady.id);
        QVERIFY(road.liveInApp());

        std::optional<OpenPosition> tower;
        for (const OpenPosition &p : road->positions())
            if (p.id == u"LAS_TWR")
                tower = p;
        QVERIFY(tower);
        QVERIFY(road.claim(*tower));
        QVERIFY(road->inReliefBriefing());

        // The strip as the scope's column keeps it: one widget, each snapshot applied in place.
        TowerCabStrip strip(*road.session, road->tower().cab(), std::nullopt);
        QList<qint64> held;
        QObject::connect(&road->tower(), &TowerModel::cabChanged, &strip, [&] {
            strip.setCab(road->tower().cab());
            if (const auto &cab = road->tower().cab(); cab && cab->partnerHeldSec)
                held.append(*cab->partnerHeldSec);
        });
        QVERIFY(waitFor([&] { return road->tower().cab().has_value(); }));
        const TowerCabSnapshot first = *road->tower().cab();
        QCOMPARE(first.airport, u"KLAS"_s);
        QCOMPARE(first.mySectorId, u"LAS_TWR"_s);
        QCOMPARE(first.partnerSectorId, u"LAS_TWR_W"_s);
        QCOMPARE(first.partnerRunways, (QStringList{u"01L"_s, u"01R"_s}));

        // A click during the relief briefing: refused under the buttons, nothing changes.
        QVERIFY(road->inReliefBriefing());
        auto buttons = strip.findChildren<QPushButton *>();
        QVERIFY(!buttons.isEmpty());
        buttons.first()->click();
        auto *error = strip.findChild<QLabel *>(u"error"_s);
        QCOMPARE(error->text(), u"You're still taking the briefing."_s);
        QVERIFY(!error->isHidden());
        QVERIFY(grabTo(strip, u"standin-tower-cab-refused"_s, QSize(380, 200)));

        // After the relief, the west tower's next crossing departure is announced.
        QVERIFY(road.endRelief(*tower));
        road->setSimSpeed(4);
        QVERIFY2(waitFor([&] { return partnerHeadsUp(*road.session); }, 120000), "a heads-up from the west tower");
        road->setSimSpeed(1);
        const QString planned = road->tower().cab()->reservation->callsign;
        QVERIFY(!planned.isEmpty());
        // Its runway, read now: the partner's next departure can be another aircraft by the time
        // the held one is looked at.
        const QString plannedRunway = road->tower().cab()->reservation->runway;
        QVERIFY(strip.findChild<QLabel *>(u"line"_s)->text().startsWith(u"Planning <b>01"_s));
        QVERIFY(grabTo(strip, u"standin-tower-cab-heads-up"_s, QSize(380, 200)));

        QPushButton *hold = button(strip, u"⏸ Hold"_s);
        QVERIFY(hold);
        hold->click();
        QVERIFY(error->isHidden()); // sent: the refusal is gone
        QVERIFY(waitFor([&] { return !held.isEmpty(); }));
        QCOMPARE(held.first(), 60);
        QVERIFY(waitFor([&] { return strip.findChild<QLabel *>(u"line"_s)->text().startsWith(u"Las Vegas Tower West held"_s); }));
        QVERIFY(grabTo(strip, u"standin-tower-cab-held"_s, QSize(380, 200)));
        // The held departure waits at the runway (the snapshots come a little after the notices).
        const auto planeState = [&] {
            for (const AircraftState &a : road->aircraft())
                if (a.callsign == planned)
                    return u"%1 %2 %3"_s.arg(a.phase, a.phaseLabel).arg(a.iasKts);
            return u"gone"_s;
        };
        QVERIFY2(waitFor([&] { return planeState().startsWith(u"takeoff Holding short"_s); }, 5000), qPrintable(planeState()));
        QTest::qWait(1500);
        QCOMPARE(planeState(), u"takeoff Holding short %1 0"_s.arg(plannedRunway));

        // The scope's tower column: the strip over the final-approach inset.
        ScopeShared shared;
        ScopeStyleModel style{road.store};
        ScopeScreen::Parts parts;
        parts.store = &road.store;
        parts.style = &style;
        parts.shared = &shared;
        parts.animate = false;
        parts.tower3dAvailable = [](const QString &) { return false; };
        ScopeScreen screen(*road.session, std::move(parts));
        screen.resize(1400, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QVERIFY(waitFor([&] {
            auto *s = screen.findChild<TowerCabStrip *>();
            return s && s->isVisible() && screen.findChild<TowerInsetPanel *>() && road->tower().final().has_value();
        }));
        QTest::qWait(300);
        QVERIFY(screen.grab().save((qfBinDir() + QStringLiteral("/standin-tower-column.png"))));
    }
};

QTEST_MAIN(TestTowerCabStandIn)
#include "tst_towercab_standin.moc"
