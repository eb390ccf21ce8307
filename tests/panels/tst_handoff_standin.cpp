// Hand-offs, releases and the relief briefing end to end over the real core script simulating
// in the app: an approach seat accepts an offered aircraft from the dock's status body and then
// works it; a Burbank tower departure is pushed, taxied from the surface line (its preview on
// the ground radar) and released; a relief briefing from the stand-in ends with "I have the
// position".
#include "engine/SessionRoadKit.h"
#include "common/TestPaths.h"
#include "instructions/Dock.h"
#include "instructions/DockControl.h"
#include "instructions/InstructionRules.h"
#include "panels/ReliefPanel.h"
#include "panels/SurfaceLineView.h"
#include "radar/ScopeInput.h"

#include <QEnterEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// The result is a copy taken at the moment of the call, or nullopt once no aircraft has that id.
// It does not follow the simulation, so the polls below call this again each time instead of
// reading the aircraft they started with.
std::optional<AircraftState> find(const EngineSession &session, const QString &id)
{
    for (const AircraftState &a : session.aircraft()) {
        if (a.id == id)
            return a;
    }
    return std::nullopt;
}

// The button a control shows now (those it replaced are only hidden until deleted).
QPushButton *shownButton(const QWidget &root, const QString &name)
{
    for (QPushButton *b : root.findChildren<QPushButton *>(name)) {
        // isVisibleTo looks at the widgets between the button and root, so the answer does not
        // depend on root itself being on screen.
        if (b->isVisibleTo(&root))
            return b;
    }
    return nullptr;
}

// A chip's words sit in a child label, not in the button's own text, so the match goes through
// that label. The pointer is good only while the line keeps that chip: look it up again after
// anything that may rebuild the line.
QPushButton *chipTitled(const SurfaceLineView &line, const QString &prefix)
{
    for (QPushButton *b : line.findChildren<QPushButton *>(u"surfaceChip"_s)) {
        auto *title = b->findChild<QLabel *>(u"surfaceChipTitle"_s);
        if (b->isVisibleTo(&line) && title && title->text().startsWith(prefix))
            return b;
    }
    return nullptr;
}

} // namespace

// Each scenario builds its own Road, so none relies on what another left behind and any one can be
// run alone.
class TestHandOffStandIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A skip raised in initTestCase skips the whole class, so a build without the script
        // reports skipped tests, not failed ones.
        if (!QFileInfo::exists(coreScript))
            QSKIP(qPrintable(QStringLiteral("The core script is not in ") + qfBinDir() + QStringLiteral(" (build the runtime resources).")));
    }

    void approachAcceptsAnOfferedAircraft()
    {
        Road road;
        QVERIFY(road.liveInApp());
        QVERIFY(road.seatedIn(u"SCT_LAXF"_s));
        road->setSimSpeed(8);

        std::optional<AircraftState> offered;
        QVERIFY2(waitFor([&] {
                     for (const AircraftState &a : road->aircraft()) {
                         if (InstructionRules::offeredToMe(*road.session, a)) {
                             // The copy made here is the aircraft as it stood when offered; the
                             // dock is built from it.
                             offered = a;
                             return true;
                         }
                     }
                     return false;
                 },
                 90000),
                 "a neighbour offers an aircraft");

        ScopeInput input;
        Dock dock(road.session.get(), &input, *offered, {});
        dock.show();
        QCOMPARE(dock.model().body(), DockModel::Body::status);
        QPushButton *accept = shownButton(dock, u"dockAccept"_s);
        QVERIFY(accept);
        accept->click();
        // The click is answered by the core later, so the change of body is waited for. The error
        // is read after that, when a refusal would have had time to show.
        QVERIFY(waitFor([&] { return dock.model().body() == DockModel::Body::radar; }));
        QVERIFY(!dock.model().error());

        // Worked now: a speed from the tab goes out with Transmit and is assigned.
        dock.model().toggleTab(Dock::Tab::spd);
        // With no break in the loop, the last choice that fits wins. The current speed is left out
        // because assigning it again would make the check below pass without anything having been
        // sent.
        std::optional<DockModel::Choice> choice;
        for (const DockModel::Choice &c : dock.model().choices(Dock::Tab::spd)) {
            if (!c.current && !c.move.isEmpty())
                choice = c;
        }
        QVERIFY(choice);
        dock.model().pressChoice(*choice);
        dock.model().transmit();
        // The speed is compared exactly, so the number in the move must come back from the core
        // unrounded.
        const double knots = choice->move.value(u"knots"_s).toDouble();
        QVERIFY(waitFor([&] {
            const auto now = find(*road.session, offered->id);
            return now && now->assignedKts == knots;
        }));
    }

    void burbankDepartureIsPushedTaxiedAndReleased()
    {
        // Burbank's own traffic follows the real hour unless it has the steady day: at night it launches no one.
        Road road([](SessionParts &p) {
            // The schedule is saved first because setActive names it by id alone.
            const CustomSchedule burbank = steadyDay(QStringLiteral("KBUR"));
            p.schedules->save(burbank);
            p.schedules->setActive(burbank.id);
        });
        QVERIFY(road.liveInApp());
        QVERIFY(road.seatedIn(u"BUR_TWR"_s));
        road->setSimSpeed(8);

        std::optional<AircraftState> dep;
        QVERIFY2(waitFor([&] {
                     for (const AircraftState &a : road->aircraft()) {
                         // Being the player's is not enough: the aircraft must also be
                         // uninherited, still parked, ready to push and out of KBUR, or the
                         // push-back chip waited for below might not be the step it needs.
                         if (road->isMine(a) && a.inheritedBy.isEmpty() && a.phase == "parked"_L1 && a.stopReason == "ready to push"_L1
                             && a.origin == "KBUR"_L1) {
                             dep = a;
                             return true;
                         }
                     }
                     return false;
                 },
                 90000),
                 "a Burbank departure is ready to push");

        ScopeInput input;
        Dock dock(road.session.get(), &input, *dep, {});
        // The surface place is the parent, so the line is deleted with the dock whose model it
        // points to.
        auto *line = new SurfaceLineView(&dock.model(), {}, dock.surfacePlace());
        dock.surfacePlace()->layout()->addWidget(line);
        dock.show();
        QVERIFY(waitFor([&] { return chipTitled(*line, u"Push back"_s) != nullptr; }));
        chipTitled(*line, u"Push back"_s)->click();
        // The chip only stages the instruction; nothing goes to the core until transmit, so the
        // staged entry is awaited first.
        QVERIFY(waitFor([&] { return dock.model().staged().size() == 1; }));
        dock.model().transmit();
        QVERIFY(waitFor([&] {
            const auto now = find(*road.session, dep->id);
            return now && now->stopReason == "ready to taxi"_L1;
        }, 60000));

        QPushButton *taxi = nullptr;
        // The trailing space in the prefix keeps out titles in which "Taxi" merely begins a longer
        // word.
        QVERIFY(waitFor([&] { return (taxi = chipTitled(*line, u"Taxi "_s)) != nullptr; }));
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        // sendEvent delivers the hover before it returns, which is why the preview can be checked
        // on the next line without a wait.
        QCoreApplication::sendEvent(taxi, &enter);
        QVERIFY2(road->surfacePreview().size() >= 4, "the hovered taxi path reaches the ground radar");
        taxi->click();
        QVERIFY(waitFor([&] { return dock.model().hasStaged(u"taxi"_s); }));
        dock.model().transmit();
        QVERIFY(waitFor([&] {
            const auto now = find(*road.session, dep->id);
            return now && now->phase == "taxi"_L1;
        }));

        QPushButton *release = nullptr;
        QVERIFY(waitFor([&] { return (release = shownButton(*line, u"dockReleaseButton"_s)) != nullptr; }));
        QCOMPARE(release->text(), u"Request release"_s);
        release->click();
        QVERIFY(waitFor([&] {
            // Looked up in each poll, since the line may have replaced the button that was
            // clicked; the older pointer could then be hidden or deleted.
            QPushButton *b = shownButton(*line, u"dockReleaseButton"_s);
            return b && b->text().startsWith(u"Release requested — waiting on "_s);
        }));
        QVERIFY(waitFor([&] {
            QPushButton *b = shownButton(*line, u"dockReleaseButton"_s);
            return b && b->text().startsWith(u"✓ Released · "_s);
        }, 30000));
    }

    // At LA Tower an arrival on its approach lands with the player: its surface line offers the
    // landing clearance and no hand-off to nobody; once it is down, the hand-off to ground stands.
    void towerArrivalLandsWithoutAHandOff()
    {
        Road road;
        QVERIFY(road.liveInApp());
        QVERIFY(road.seatedIn(u"LAX_TWR"_s));
        road->setSimSpeed(8);

        // Arrivals are accepted as they are offered; the first of the player's on its approach
        // and still some way out is the one.
        QSet<QString> accepted;
        std::optional<AircraftState> arrival;
        QVERIFY2(waitFor([&] {
                     for (const AircraftState &a : road->aircraft()) {
                         if (InstructionRules::offeredToMe(*road.session, a) && !accepted.contains(a.callsign)) {
                             // The offer can still be standing in later polls until the core has
                             // dealt with the acceptance; the set keeps the same callsign from
                             // being accepted twice.
                             accepted.insert(a.callsign);
                             road->sendCoordinate(QJsonObject{{u"acceptHandoff"_s, a.callsign}});
                         }
                         // An aircraft accepted above passes this test in a later poll, once it
                         // has become the player's. One already down to 900 ft is passed over, as
                         // too little of its approach is left.
                         if (road->isMine(a) && a.inheritedBy.isEmpty() && a.phase.isEmpty() && a.destination == "KLAX"_L1
                             && !a.approachRunway.isEmpty() && a.altFt > 1000) {
                             arrival = a;
                             return true;
                         }
                     }
                     return false;
                 },
                 180000),
                 "an arrival of the player's on its approach");
        // Back to normal speed before the dock is built, so the approach is not used up before the
        // clearance has been shown, pressed and sent.
        road->setSimSpeed(1);

        ScopeInput input;
        Dock dock(road.session.get(), &input, *arrival, {});
        auto *line = new SurfaceLineView(&dock.model(), {}, dock.surfacePlace());
        dock.surfacePlace()->layout()->addWidget(line);
        dock.show();
        // A missing surface line also counts as 0, so a zero means something only after the
        // landing chip has been seen.
        const auto handOffSlots = [&] {
            qsizetype n = 0;
            if (dock.model().surfaceLine())
                for (const SurfaceDockLine::Item &i : dock.model().surfaceLine()->items)
                    n += i.slot == u"handoff"_s ? 1 : 0;
            return n;
        };
        QPushButton *land = nullptr;
        QVERIFY(waitFor([&] { return (land = chipTitled(*line, u"Cleared to land"_s)) != nullptr; }));
        // Checked twice, in the model's items and in the drawn buttons, so that neither can offer
        // a hand-off unnoticed.
        QCOMPARE(handOffSlots(), 0);
        QVERIFY(!shownButton(*line, u"dockHandOffButton"_s));

        land->click();
        QVERIFY(waitFor([&] { return dock.model().hasStaged(u"land"_s); }));
        dock.model().transmit();
        QVERIFY(waitFor([&] {
            const auto now = find(*road.session, arrival->id);
            return now && now->phaseLabel.endsWith(u", cleared to land"_s);
        }, 60000));
        // Asked again once cleared: the clearance alone must not bring the hand-off, as the
        // aircraft is still in the air.
        QCOMPARE(handOffSlots(), 0);
        QVERIFY(!shownButton(*line, u"dockHandOffButton"_s));

        road->setSimSpeed(8);
        QVERIFY(waitFor([&] {
            const auto now = find(*road.session, arrival->id);
            // Either phase will do, because a poll may come too late to see the touchdown itself.
            return now && (now->phase == "touchdown"_L1 || now->phase == "landed"_L1);
        }, 120000));
        QVERIFY(waitFor([&] { return shownButton(*line, u"dockHandOffButton"_s) != nullptr; }));
    }

    void reliefBriefingEndsWithIHaveThePosition()
    {
        Road road;
        QVERIFY(road.liveInApp());
        const auto position = road.busiestPosition();
        QVERIFY(position);
        QVERIFY(road.claim(*position));
        QVERIFY(road->inReliefBriefing());
        ReliefPanel panel(*road.session);
        panel.resize(420, 900);
        panel.show();
        // The briefing is filled in after the panel is shown; without this wait the next line
        // could read an empty optional.
        QVERIFY(waitFor([&] { return panel.relief().has_value(); }));
        QVERIFY(panel.relief()->onFrequency >= 0);
        panel.findChild<QPushButton *>(u"reliefHaveIt"_s)->click();
        // The sectors are checked too, so a briefing that ended by losing the position would not
        // pass.
        QVERIFY(waitFor([&] { return !road->inReliefBriefing() && !road->mySectorIds().isEmpty(); }));
    }
};

QTEST_MAIN(TestHandOffStandIn)
#include "tst_handoff_standin.moc"
