// The command bar end to end with the real core script simulating in the app: an empty Return
// ends the relief briefing, and a typed "<callsign> l180 a50" (or a vector and an altitude for an
// arrival on the ILS) is flown.
#include "engine/SessionRoadKit.h"
#include "common/TestPaths.h"
#include "instructions/CommandBar.h"
#include "instructions/InstructionRules.h"
#include "radar/ScopeInput.h"

#include <cmath>

namespace {

std::optional<AircraftState> find(const EngineSession &session, const QString &id)
{
    for (const AircraftState &a : session.aircraft()) {
        if (a.id == id)
            return a;
    }
    return std::nullopt;
}

// Degrees between two headings, 0 … 180.
double headingGap(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

} // namespace

class TestCommandBarStandIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(coreScript))
            QSKIP(qPrintable(QStringLiteral("The core script is not in ") + qfBinDir() + QStringLiteral(" (build the runtime resources).")));
    }

    void typedLineIsFlown_data()
    {
        QTest::addColumn<bool>("onIls");
        // "<callsign> l180 a50" to an aircraft well above 5,000 ft.
        QTest::newRow("above 7,000 ft") << false;
        // "<callsign> h<90 right> a<2,000 lower>" to an arrival established on the ILS: the
        // approach clearance is cancelled and the vector and the altitude are flown.
        QTest::newRow("established on the ILS") << true;
    }

    void typedLineIsFlown()
    {
        QFETCH(bool, onIls);
        // Airborne, above a height, and (for the approach row) established on the ILS. The position
        // is chosen by aircraft higher than the target has to be, so one is still there once seated.
        const double positionAboveFt = onIls ? 3700 : 7000;
        const double targetAboveFt = onIls ? 2200 : 6000;
        // Los Angeles' final: 2,000 ft below an arrival on the Las Vegas final lies under its field
        // (2,181 ft), and that arrival lands instead of levelling.
        const auto candidate = [onIls](const AircraftState &a, double aboveFt) {
            return a.phase.isEmpty() && a.altFt > aboveFt
                && (!onIls || (a.phaseLabel.startsWith(QStringLiteral("ILS ")) && a.destination == QStringLiteral("KLAX")));
        };
        Road road;
        road->startOnDevice(20); // long enough for arrivals to reach the approach areas
        QVERIFY(road.live());
        // Arrivals come down the final one every few minutes: run the world faster until one is on it.
        if (onIls) {
            road->setSimSpeed(8);
            QVERIFY(waitFor([&] {
                for (const AircraftState &a : road->aircraft()) {
                    if (candidate(a, positionAboveFt))
                        return true;
                }
                return false;
            }, 60000));
            road->setSimSpeed(1);
        }
        // The position with the most airborne aircraft of the kind asked for.
        std::optional<OpenPosition> position;
        qsizetype most = 0;
        for (const OpenPosition &p : road->positions()) {
            qsizetype n = 0;
            for (const AircraftState &a : road->aircraft())
                n += p.sectorIds.contains(a.ownerSectorId) && candidate(a, positionAboveFt) ? 1 : 0;
            if (n > most) {
                position = p;
                most = n;
            }
        }
        QVERIFY2(position, "some position works such aircraft");
        QVERIFY(road.claim(*position));
        QVERIFY(road->inReliefBriefing());

        ScopeInput input;
        std::optional<QString> selectedId;
        CommandBar bar(road.session.get(), &input,
                       {[&] { return selectedId; }, [&](const std::optional<QString> &id) { selectedId = id; }});

        // Return on the empty line: "I have the position".
        bar.submit();
        QCOMPARE(road->lastClaim(), std::optional(position->id));
        QVERIFY(waitFor([&] { return !road->inReliefBriefing(); }));

        // One of the player's airborne aircraft of that kind, still finished by the controller the
        // player relieved.
        std::optional<AircraftState> target;
        QVERIFY(waitFor([&] {
            for (const AircraftState &a : road->aircraft()) {
                if (candidate(a, targetAboveFt) && road->isMine(a) && !a.inheritedBy.isEmpty()
                    && InstructionRules::resolveCallsign(a.callsign, *road.session)) {
                    target = a;
                    return true;
                }
            }
            return false;
        }));

        // Its callsign selects it; "take" takes it over.
        input.setTyped(target->callsign.toLower());
        bar.submit();
        QCOMPARE(selectedId, std::optional(target->id));
        QVERIFY(input.typed().isEmpty());
        bar.refresh();
        QVERIFY(bar.prompt().startsWith(target->callsign + QStringLiteral(": take")));
        input.setTyped(QStringLiteral("take"));
        bar.submit();
        QVERIFY(input.typed().isEmpty());
        QVERIFY(waitFor([&] {
            const auto now = find(*road.session, target->id);
            return now && InstructionRules::canInstruct(*road.session, *now);
        }));
        target = find(*road.session, target->id);
        QVERIFY(target);

        // Headings are typed magnetic and assigned true (Los Angeles: 12 degrees east).
        constexpr double variation = 12;
        int typedHeading = 180;
        int typedHundreds = 50;
        QString line = QStringLiteral(" l180 a50");
        if (onIls) {
            // 90 degrees right, in tens, and 2,000 ft lower.
            const double right = std::fmod(target->hdgDeg - variation + 90 + 360, 360);
            typedHeading = int(std::lround(right / 10) * 10);
            if (typedHeading == 0)
                typedHeading = 360;
            typedHundreds = std::max(15, int(target->altFt - 2000) / 100);
            line = QStringLiteral(" h%1 a%2").arg(typedHeading, 3, 10, QLatin1Char('0')).arg(typedHundreds);
        }
        const double wantHdg = std::fmod(typedHeading + variation, 360);
        const double wantAlt = typedHundreds * 100;
        const double startGap = headingGap(target->hdgDeg, 180);

        QSignalSpy answered(road.session.get(), &EngineSession::commandAnswered);
        input.setTyped(target->callsign + line);
        bar.submit();
        QVERIFY(waitFor([&] { return input.typed().isEmpty(); }));
        QVERIFY2(!bar.error(), qPrintable(bar.error().value_or(QString())));
        QVERIFY(waitFor([&] { return !answered.isEmpty(); }));
        QVERIFY2(answered.first().at(1).toBool(), qPrintable(answered.first().at(2).toString()));
        // A vector and a 2,000 ft descent take a minute or more of world time; the approach row
        // runs faster, but only once the line has been taken: sped up while a loaded machine is
        // still sending it, the aircraft can fly on down the final into the tower's airspace
        // before the vector reaches it.
        if (onIls)
            road->setSimSpeed(8);

        // The assignment shows (true heading, so off by the variation).
        QVERIFY(waitFor([&] {
            const auto now = find(*road.session, target->id);
            return now && now->assignedAltFt == wantAlt && headingGap(now->assignedHdgDeg, wantHdg) < 20;
        }));
        if (!onIls) {
            // And it flies it: lower, and turning left (unless it already flew south).
            QVERIFY(waitFor([&] {
                const auto now = find(*road.session, target->id);
                if (!now || now->altFt > target->altFt - 150)
                    return false;
                const double turnedLeft = std::fmod(target->hdgDeg - now->hdgDeg + 360.0, 360.0);
                return startGap < 25 || (turnedLeft > 5 && turnedLeft < 180);
            }, 30000));
            return;
        }
        // Off the approach: no approach in its tag, and the readback says so.
        const auto now = find(*road.session, target->id);
        QVERIFY(now);
        QCOMPARE(now->phaseLabel, QString());
        QCOMPARE(now->approachRunway, QString());
        QVERIFY(waitFor([&] {
            for (const Transmission &t : road->radio()) {
                if (t.callsign == target->callsign && t.speaker == QStringLiteral("pilot")
                    && t.text.contains(QStringLiteral("approach clearance cancelled")))
                    return true;
            }
            return false;
        }));
        // It flies the heading and levels at the altitude, never below it on the way. Every
        // picture of the traffic is looked at as it comes: on a loaded machine a look now and
        // then can miss the minutes it holds them before it leaves the airspace.
        double lowest = target->altFt;
        QString last;
        bool flown = false;
        const auto look = [&] {
            const auto a = find(*road.session, target->id);
            if (!a || flown)
                return;
            last = QStringLiteral("%1 alt %2 hdg %3 owner %4 assigned %5/%6 phase '%7' want %8/%9")
                       .arg(a->callsign).arg(a->altFt).arg(a->hdgDeg).arg(a->ownerSectorId).arg(a->assignedAltFt)
                       .arg(a->assignedHdgDeg).arg(a->phase).arg(wantAlt).arg(wantHdg);
            if (!a->phase.isEmpty())
                return;
            lowest = std::min(lowest, a->altFt);
            flown = headingGap(a->hdgDeg, wantHdg) < 5 && std::fabs(a->altFt - wantAlt) <= 100;
        };
        const QMetaObject::Connection looking = connect(road.session.get(), &EngineSession::aircraftChanged, this, look);
        look();
        QVERIFY2(waitFor([&] { return flown; }, 180000), qPrintable(last)); // world time crawls on a loaded machine, even at 8×
        disconnect(looking);
        QVERIFY2(lowest >= wantAlt - 100, qPrintable(QStringLiteral("went down to %1").arg(lowest)));
    }
};

QTEST_MAIN(TestCommandBarStandIn)
#include "tst_commandbar_standin.moc"
