// The command bar end to end with the real core script simulating in the app: an empty Return
// ends the relief briefing, and "<callsign> l180 a50" turns and descends the aircraft.
#include "engine/SessionRoadKit.h"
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
            QSKIP("The core script is not in " QF_BIN_DIR " (build the runtime resources).");
    }

    void typedLineTurnsAndDescends()
    {
        Road road;
        road->startOnDevice(20); // long enough for arrivals to reach the approach areas
        QVERIFY(road.live());
        // The position with the most airborne aircraft well above 5,000 ft.
        std::optional<OpenPosition> position;
        qsizetype most = 0;
        for (const OpenPosition &p : road->positions()) {
            qsizetype n = 0;
            for (const AircraftState &a : road->aircraft())
                n += p.sectorIds.contains(a.ownerSectorId) && a.phase.isEmpty() && a.altFt > 7000 ? 1 : 0;
            if (n > most) {
                position = p;
                most = n;
            }
        }
        QVERIFY2(position, "some position works aircraft above 7,000 ft");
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

        // One of the player's airborne aircraft well above 5,000 ft, still finished by the
        // controller the player relieved.
        std::optional<AircraftState> target;
        QVERIFY(waitFor([&] {
            for (const AircraftState &a : road->aircraft()) {
                if (a.phase.isEmpty() && a.altFt > 6000 && road->isMine(a) && !a.inheritedBy.isEmpty()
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
        const double startGap = headingGap(target->hdgDeg, 180);

        QSignalSpy answered(road.session.get(), &EngineSession::commandAnswered);
        input.setTyped(target->callsign + QStringLiteral(" l180 a50"));
        bar.submit();
        QVERIFY(waitFor([&] { return input.typed().isEmpty(); }));
        QVERIFY2(!bar.error(), qPrintable(bar.error().value_or(QString())));
        QVERIFY(waitFor([&] { return !answered.isEmpty(); }));
        QVERIFY2(answered.first().at(1).toBool(), qPrintable(answered.first().at(2).toString()));

        // Assigned 5,000 ft and a heading near 180 (true, so off by the variation).
        QVERIFY(waitFor([&] {
            const auto now = find(*road.session, target->id);
            return now && now->assignedAltFt == 5000 && headingGap(now->assignedHdgDeg, 180) < 20;
        }));
        // And it flies it: lower, and turning left (unless it already flew south).
        QVERIFY(waitFor([&] {
            const auto now = find(*road.session, target->id);
            if (!now || now->altFt > target->altFt - 150)
                return false;
            const double turnedLeft = std::fmod(target->hdgDeg - now->hdgDeg + 360.0, 360.0);
            return startGap < 25 || (turnedLeft > 5 && turnedLeft < 180);
        }, 30000));
    }
};

QTEST_MAIN(TestCommandBarStandIn)
#include "tst_commandbar_standin.moc"
