// The dock end to end over the real core script, simulating in the app and in the local engine:
// at an approach seat with the relief over, one of the player's aircraft (taken from the
// relieved controller) gets an Alt choice and Transmit, then "l180" and Return in the dock's
// line, and the engine assigns both.
#include "engine/SessionRoadKit.h"
#include "common/TestPaths.h"
#include "instructions/Dock.h"
#include "instructions/InstructionRules.h"
#include "radar/ScopeInput.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QRegularExpression>

#include <cmath>

namespace tst_dock_standin {

namespace {

std::optional<AircraftState> find(const EngineSession &session, const QString &id)
{
    for (const AircraftState &a : session.aircraft()) {
        if (a.id == id)
            return a;
    }
    return std::nullopt;
}

} // namespace

class TestDockStandIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(coreScript))
            QSKIP(qPrintable(QStringLiteral("The core script is not in ") + qfBinDir() + QStringLiteral(" (build the runtime resources).")));
    }

    void altitudeAndTypedLineAreFlown_data()
    {
        QTest::addColumn<bool>("localEngine");
        QTest::newRow("in the app") << false;
        QTest::newRow("over the local engine") << true;
    }

    void altitudeAndTypedLineAreFlown()
    {
        QFETCH(bool, localEngine);
        if (localEngine && !runtimeBuilt())
            QSKIP("The local engine is not built.");
        Road road;
        // As the app does at start: the catalogue tells the seat kinds, the map the variation.
        road->loadCatalog();
        road->loadMap();
        if (localEngine)
            road->startThisMac();
        else
            road->startOnDevice(20);
        QVERIFY(road.live(60000));
        QVERIFY(waitFor([&] { return road->catalog().has_value() && road->map(); }));

        const auto flying = [](const AircraftState &a) { return a.phase.isEmpty() && a.altFt > 6000; };
        std::optional<OpenPosition> position;
        qsizetype most = 0;
        for (const OpenPosition &p : road->positions()) {
            if (!road->catalog() || road->catalog()->seatKind(p) != SeatKind::approach)
                continue;
            qsizetype n = 0;
            for (const AircraftState &a : road->aircraft())
                n += p.sectorIds.contains(a.ownerSectorId) && flying(a) ? 1 : 0;
            if (n > most) {
                position = p;
                most = n;
            }
        }
        QVERIFY2(position, "an approach position works flying aircraft");
        QVERIFY(road.claim(*position));
        QVERIFY(road.endRelief(*position));

        std::optional<AircraftState> target;
        QVERIFY(waitFor([&] {
            for (const AircraftState &a : road->aircraft()) {
                if (flying(a) && road->isMine(a) && !a.inheritedBy.isEmpty()) {
                    target = a;
                    return true;
                }
            }
            return false;
        }));
        road->sendCoordinate(QJsonObject{{QStringLiteral("takeAircraft"), target->callsign}});
        QVERIFY(waitFor([&] {
            const auto now = find(*road.session, target->id);
            return now && InstructionRules::canInstruct(*road.session, *now);
        }));

        ScopeInput input;
        Dock dock(road.session.get(), &input, *find(*road.session, target->id), {});
        dock.show();
        QVERIFY(waitFor([&] { return dock.model().body() == DockModel::Body::radar; }));

        // An Alt choice other than the present assignment, then Transmit (once the engine has said
        // which levels the seat can give it).
        QVERIFY(waitFor([&] { return dock.model().info() && dock.model().info()->levels; }));
        dock.model().toggleTab(Dock::Tab::alt);
        std::optional<DockModel::Choice> choice;
        for (const DockModel::Choice &c : dock.model().choices(Dock::Tab::alt)) {
            if (!c.current && std::fabs(c.move.value(QStringLiteral("feet")).toDouble() - target->altFt) >= 2000) {
                choice = c;
                break;
            }
        }
        QVERIFY(choice);
        const double wantAlt = choice->move.value(QStringLiteral("feet")).toDouble();
        dock.model().pressChoice(*choice);
        QCOMPARE(dock.model().staged().size(), 1);
        dock.model().transmit();
        QVERIFY(dock.model().staged().isEmpty());
        QVERIFY(waitFor([&] {
            const auto now = find(*road.session, target->id);
            return now && now->assignedAltFt == wantAlt;
        }));

        // "l180" and Return in the dock's line: a heading of 180 magnetic is assigned.
        input.setTyped(QStringLiteral("l180"));
        QTest::keyClick(dock.lineField(), Qt::Key_Return);
        QVERIFY(waitFor([&] { return input.typed().isEmpty(); }));
        QVERIFY2(!dock.model().error(), qPrintable(dock.model().error().value_or(QString())));
        QVERIFY(waitFor([&] {
            const auto now = find(*road.session, target->id);
            return now && now->assignedHdgDeg > 0 && dock.model().shownHeading(now->assignedHdgDeg) == 180;
        }));
    }

    // At each radar seat kind, over the real core: the Alt tab offers only levels inside the seat's
    // airspace and no higher than the engine lets the type fly, and the highest of them,
    // transmitted, is flown.
    void levelsOfferedAreGiven_data()
    {
        QTest::addColumn<SeatKind>("kind");
        QTest::addColumn<double>("top"); // the seat's airspace ends there
        QTest::newRow("approach") << SeatKind::approach << 13000.0;
        QTest::newRow("center") << SeatKind::center << 45000.0; // no type flies higher
    }

    void levelsOfferedAreGiven()
    {
        QFETCH(SeatKind, kind);
        QFETCH(double, top);
        Road road;
        QVERIFY(road.liveInApp());
        std::optional<OpenPosition> position;
        for (const OpenPosition &p : road->positions())
            if (road->catalog()->seatKind(p) == kind && (kind != SeatKind::approach || p.sectorIds.contains(QStringLiteral("SCT_LAXF")))) {
                position = p;
                break;
            }
        QVERIFY(position);
        QVERIFY(road.claim(*position));
        QVERIFY(road.endRelief(*position));

        std::optional<AircraftState> target;
        QVERIFY(waitFor([&] {
            for (const AircraftState &a : road->aircraft())
                if (a.phase.isEmpty() && a.altFt > 3000 && road->isMine(a) && !a.inheritedBy.isEmpty()) {
                    target = a;
                    return true;
                }
            return false;
        }, 60000));
        QVERIFY(road.takeFromRelieved(*target));

        ScopeInput input;
        Dock dock(road.session.get(), &input, *target, {});
        dock.show();
        QVERIFY(waitFor([&] { return dock.model().info() && dock.model().info()->levels; }));
        const DockInfo::Levels band = *dock.model().info()->levels;
        QVERIFY(band.highFt <= top);
        dock.model().toggleTab(Dock::Tab::alt);
        const QList<DockModel::Choice> choices = dock.model().choices(Dock::Tab::alt);
        QVERIFY(!choices.isEmpty());
        qint64 highest = 0;
        for (const DockModel::Choice &c : choices) {
            const qint64 feet = c.move.value(QStringLiteral("feet")).toInteger();
            QVERIFY2(feet >= band.lowFt && feet <= band.highFt, qPrintable(c.title));
            highest = std::max(highest, feet);
        }
        for (const DockModel::Choice &c : choices)
            if (c.move.value(QStringLiteral("feet")).toInteger() == highest && !c.filled)
                dock.model().pressChoice(c);
        QSignalSpy answered(road.session.get(), &EngineSession::commandAnswered);
        dock.model().transmit();
        QVERIFY(waitFor([&] { return !answered.isEmpty(); }));
        QVERIFY2(answered.first().at(1).toBool(), qPrintable(answered.first().at(2).toString()));
        QVERIFY(waitFor([&] {
            const auto now = find(*road.session, target->id);
            return now && now->assignedAltFt == double(highest);
        }));
    }

    // Lines typed in one aircraft's dock at an approach seat: another of the player's aircraft's
    // full line goes to that aircraft, which reads it back and flies it, while the dock's staged
    // move waits for its own; the dock's short form goes to its own aircraft with that move; an
    // unknown callsign is kept with the reason.
    void linesNamingAircraft()
    {
        Road road;
        QVERIFY(road.liveInApp());
        const std::optional<OpenPosition> position = road.seatedAt(SeatKind::approach, QStringLiteral("KLAX"));
        QVERIFY2(position, "an approach position at KLAX, taken with its relief over");

        // Two of the player's aircraft in the air; the world runs fast while there are fewer.
        const auto flying = [&](const AircraftState &a) { return a.phase.isEmpty() && a.altFt > 6000 && road->isMine(a); };
        QList<AircraftState> two;
        road->setSimSpeed(8);
        QVERIFY(waitFor([&] {
            two.clear();
            for (const AircraftState &a : road->aircraft())
                if (flying(a) && two.size() < 2)
                    two.append(a);
            return two.size() == 2;
        }, 180000));
        road->setSimSpeed(1);
        for (AircraftState &a : two)
            if (!a.inheritedBy.isEmpty())
                QVERIFY(road.takeFromRelieved(a));
        const AircraftState own = two.at(0);
        const AircraftState other = two.at(1);
        // Two thousand feet below where it is, never the altitude it already has.
        const auto level = [](const AircraftState &a) {
            const qint64 feet = qint64(std::round(a.altFt / 1000) * 1000) - 2000;
            return feet == qint64(a.assignedAltFt) ? feet - 1000 : feet;
        };
        const auto hundreds = [](qint64 feet) { return QString::number(feet / 100); };

        ScopeInput input;
        Dock dock(road.session.get(), &input, *find(*road.session, own.id), {});
        dock.show();
        QVERIFY(waitFor([&] { return dock.model().body() == DockModel::Body::radar; }));
        const qint64 knots = std::lround(own.iasKts / 10.0) * 10 - 20;
        dock.model().stageMove({QJsonObject{{QStringLiteral("kind"), QStringLiteral("speed")}, {QStringLiteral("knots"), knots}}});
        const auto enter = [&](const QString &line) {
            input.setTyped(line);
            QTest::keyClick(dock.lineField(), Qt::Key_Return);
        };

        // The other aircraft's full line: it reads the altitude back and is assigned it.
        QSet<QUuid> heard;
        for (const Transmission &t : road->myRadio())
            heard.insert(t.id);
        const qint64 otherFeet = level(*find(*road.session, other.id));
        enter(other.callsign + QStringLiteral(" a") + hundreds(otherFeet));
        QVERIFY(waitFor([&] { return input.typed().isEmpty(); }));
        QVERIFY2(!dock.model().error(), qPrintable(dock.model().error().value_or(QString())));
        QVERIFY(waitFor([&] {
            const auto now = find(*road.session, other.id);
            return now && now->assignedAltFt == otherFeet;
        }));
        QVERIFY(waitFor([&] {
            for (const Transmission &t : road->myRadio())
                if (!heard.contains(t.id) && t.speaker == QStringLiteral("pilot") && t.callsign == other.callsign)
                    return true;
            return false;
        }));
        // The speed staged here is still staged.
        QCOMPARE(dock.model().staged().size(), 1);

        // The dock's short form: its own aircraft, with the staged speed.
        const qint64 ownFeet = level(*find(*road.session, own.id));
        enter(QStringLiteral("a") + hundreds(ownFeet));
        QVERIFY(waitFor([&] { return input.typed().isEmpty(); }));
        QVERIFY2(!dock.model().error(), qPrintable(dock.model().error().value_or(QString())));
        QVERIFY(dock.model().staged().isEmpty());
        QVERIFY(waitFor([&] {
            const auto now = find(*road.session, own.id);
            return now && now->assignedAltFt == ownFeet && now->assignedKts == knots;
        }));

        // No such aircraft: nothing goes out, the line stays, the reason shows.
        enter(QStringLiteral("ZZZ999 a50"));
        QVERIFY(waitFor([&] { return dock.model().error().has_value(); }));
        QCOMPARE(*dock.model().error(), QStringLiteral("Not sent: there's no ZZZ999 on your scope."));
        QCOMPARE(input.typed(), QStringLiteral("ZZZ999 a50"));
    }

    // An altitude staged for an arrival holding an approach clearance: the dock's line is the line
    // that goes out, the cancellation included, and the strip shows the clearance until then.
    void clearedArrivalPreviewIsTheSentLine()
    {
        Road road;
        QVERIFY(road.liveInApp());
        const std::optional<OpenPosition> position = road.seatedAt(SeatKind::approach, QStringLiteral("KLAX"));
        QVERIFY2(position, "an approach position at KLAX, taken with its relief over");

        // An arrival to the field, in the air and well above the final: one the relieved controller
        // still works (taken from it) or, when the warm-up left none, the next one that checks in.
        // The world runs fast while waiting for one to check in: at its own pace that took longer
        // than the wait on some seeds.
        std::optional<AircraftState> target;
        road->setSimSpeed(8);
        QVERIFY(waitFor([&] {
            for (const AircraftState &a : road->aircraft()) {
                if (a.phase.isEmpty() && a.altFt > 5000 && a.destination == QStringLiteral("KLAX") && road->isMine(a)) {
                    target = a;
                    return true;
                }
            }
            return false;
        }, 180000));
        road->setSimSpeed(1);
        if (!target->inheritedBy.isEmpty())
            QVERIFY(road.takeFromRelieved(*target));

        ScopeInput input;
        Dock dock(road.session.get(), &input, *target, {});
        dock.show();
        QVERIFY(waitFor([&] { return dock.model().info() && !dock.model().info()->approaches.isEmpty(); }));
        const QString runway = dock.model().info()->approaches.first().runway;
        road->sendInstruction({QJsonObject{{QStringLiteral("kind"), QStringLiteral("approach")},
                               {QStringLiteral("runway"), runway}, {QStringLiteral("type"), QStringLiteral("ILS")}}},
                              *target);
        QVERIFY(waitFor([&] {
            const auto now = find(*road.session, target->id);
            return now && now->approachRunway == runway;
        }));
        // Its clearance heard, so the next line of ours is the one the dock sends.
        QVERIFY(waitFor([&] {
            for (const Transmission &t : road->myRadio())
                if (t.speaker == QStringLiteral("controller") && t.callsign == target->callsign && t.text.contains(QStringLiteral("cleared")))
                    return true;
            return false;
        }));
        QVERIFY(waitFor([&] {
            for (const DockModel::StripRow &r : dock.model().stripRows())
                if (r.label == QStringLiteral("APP") && r.value.endsWith(runway))
                    return true;
            return false;
        }));

        // The world held still, so the line previewed and the line sent answer the same aircraft
        // (one capturing its localizer in between would add a heading to the sent line).
        road->setSimSpeed(0);
        int pictures = 0;
        const QMetaObject::Connection counted =
            QObject::connect(road.session.get(), &EngineSession::aircraftChanged, road.session.get(), [&pictures] { ++pictures; });
        QVERIFY(waitFor([&] { return pictures > 1; }));
        QObject::disconnect(counted);

        // A thousand feet below where it is, staged: the dock's line says what will be sent.
        const auto now = find(*road.session, target->id);
        QVERIFY(now);
        const qint64 feet = qint64(std::round(now->altFt / 1000) * 1000) - 1000;
        dock.model().stageMove({QJsonObject{{QStringLiteral("kind"), QStringLiteral("altitude")}, {QStringLiteral("feet"), feet}}});
        QVERIFY(waitFor([&] { return !dock.model().readback().isEmpty(); }));
        const QString preview = dock.model().readback();
        QVERIFY2(preview.endsWith(QStringLiteral("approach clearance cancelled")), qPrintable(preview));

        QSet<QUuid> heard;
        for (const Transmission &t : road->myRadio())
            heard.insert(t.id);
        dock.model().transmit();
        std::optional<QString> sent;
        QVERIFY(waitFor([&] {
            for (const Transmission &t : road->myRadio())
                if (!heard.contains(t.id) && t.speaker == QStringLiteral("controller") && t.callsign == target->callsign) {
                    sent = t.text;
                    return true;
                }
            return false;
        }));
        QCOMPARE(preview, *sent);
        QVERIFY(waitFor([&] {
            const auto after = find(*road.session, target->id);
            return after && after->approachRunway.isEmpty() && after->assignedAltFt == feet;
        }));
    }

    // A departure climbing on its SID shows in the strip the level its pilot says it climbs to
    // ("climbing through 4,500 for 10,000"), not a dash.
    void departureStripShowsTheLevelItClimbsTo()
    {
        Road road;
        QVERIFY(road.liveInApp());
        std::optional<OpenPosition> position;
        for (const OpenPosition &p : road->positions())
            if (p.sectorIds.contains(QStringLiteral("SCT_LAXD")))
                position = p;
        QVERIFY(position);
        QVERIFY(road.claim(*position));
        QVERIFY(road.endRelief(*position));

        // Departures are accepted as they are offered; the first that checks in climbing is the one.
        static const QRegularExpression climbing(QStringLiteral("climbing through [0-9,]+ for ([0-9,]+)$"));
        QSet<QString> accepted;
        std::optional<Transmission> checkIn;
        road->setSimSpeed(8);
        QVERIFY2(waitFor([&] {
                     for (const AircraftState &a : road->aircraft()) {
                         if (InstructionRules::offeredToMe(*road.session, a) && !accepted.contains(a.callsign)) {
                             accepted.insert(a.callsign);
                             road->sendCoordinate(QJsonObject{{QStringLiteral("acceptHandoff"), a.callsign}});
                         }
                     }
                     for (const Transmission &t : road->myRadio())
                         if (t.speaker == QStringLiteral("pilot") && accepted.contains(t.callsign) && climbing.match(t.text).hasMatch()) {
                             checkIn = t;
                             return true;
                         }
                     return false;
                 },
                 180000),
                 "a departure checks in climbing");
        road->setSimSpeed(1);
        const QString level = climbing.match(checkIn->text).captured(1);

        std::optional<AircraftState> target;
        for (const AircraftState &a : road->aircraft())
            if (a.callsign == checkIn->callsign)
                target = a;
        QVERIFY(target);
        ScopeInput input;
        Dock dock(road.session.get(), &input, *target, {});
        dock.show();
        QVERIFY(waitFor([&] { return dock.model().body() == DockModel::Body::radar; }));
        std::optional<DockModel::StripRow> alt;
        for (const DockModel::StripRow &r : dock.model().stripRows())
            if (r.label == QStringLiteral("ALT"))
                alt = r;
        QVERIFY(alt);
        // Still climbing it wears the arrow; levelled off by now it reads the level alone.
        const AircraftState &now = dock.model().aircraft();
        QVERIFY2(alt->value == level + QStringLiteral(" ↑") || alt->value == level,
                 qPrintable(QStringLiteral("%1 for %2: %3 %4 → %5 at %6 ft, owner %7, heard \"%8\"")
                                .arg(alt->value, level, now.callsign, now.origin, now.destination)
                                .arg(now.altFt)
                                .arg(now.ownerSectorId, checkIn->text)));
    }

    // At a ground seat a taxiing aircraft told to hold position is offered its taxi again and goes
    // on when given it: by the dock's own item or by "hold" and "continue" typed in its line.
    void heldTaxiContinues_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::newRow("the dock's items") << false;
        QTest::newRow("typed") << true;
    }

    void heldTaxiContinues()
    {
        QFETCH(bool, typed);
        Road road;
        QVERIFY(road.liveInApp());
        const std::optional<OpenPosition> position = road.positionAt(SeatKind::ground, QStringLiteral("KLAX"));
        QVERIFY(position);
        QVERIFY(road.claim(*position));
        QVERIFY(road.endRelief(*position));

        // A taxiing aircraft of the player's, not about to cross a runway; the world runs fast
        // while none is.
        const auto taxiing = [](const AircraftState &a) { return a.phase == QStringLiteral("taxi") && a.crossRunway.isEmpty(); };
        std::optional<AircraftState> target;
        road->setSimSpeed(8);
        QVERIFY(waitFor([&] {
            for (const AircraftState &a : road->aircraft()) {
                if (taxiing(a) && road->isMine(a)) {
                    target = a;
                    return true;
                }
            }
            return false;
        }, 180000));
        road->setSimSpeed(1);
        if (!target->inheritedBy.isEmpty())
            QVERIFY(road.takeFromRelieved(*target));
        const QString id = target->id;
        const auto now = [&] { return find(*road.session, id); };

        ScopeInput input;
        Dock dock(road.session.get(), &input, *target, {});
        dock.show();
        QVERIFY(waitFor([&] { return dock.model().body() == DockModel::Body::surface && dock.model().surfaceLine(); }));
        const auto item = [&](const QString &cmdStart) -> std::optional<SurfaceDockLine::Item> {
            if (dock.model().surfaceLine())
                for (const SurfaceDockLine::Item &i : dock.model().surfaceLine()->items)
                    if (i.cmd && i.cmd->startsWith(cmdStart))
                        return i;
            return std::nullopt;
        };
        const auto give = [&](const QString &cmd) {
            if (typed) {
                input.setTyped(cmd);
                QTest::keyClick(dock.lineField(), Qt::Key_Return);
                return waitFor([&] { return input.typed().isEmpty(); });
            }
            if (!waitFor([&] { return item(cmd).has_value(); }))
                return false;
            dock.model().pressSurfaceItem(*item(cmd));
            if (!waitFor([&] { return !dock.model().staged().isEmpty(); }))
                return false;
            dock.model().transmit();
            return true;
        };
        // The strip shows what it is doing on the ground, never an altitude or a speed.
        for (const DockModel::StripRow &r : dock.model().stripRows())
            QVERIFY2(r.label != QStringLiteral("ALT") && r.label != QStringLiteral("SPD"), qPrintable(r.label));

        QVERIFY(give(QStringLiteral("hold")));
        QVERIFY2(!dock.model().error(), qPrintable(dock.model().error().value_or(QString())));
        QVERIFY(waitFor([&] { return now() && now()->phaseLabel == QStringLiteral("Holding position"); }));
        // Held, it is offered its taxi again, and no second hold.
        QVERIFY(waitFor([&] {
            const auto on = item(QStringLiteral("taxi"));
            return on && on->text && on->text->startsWith(QStringLiteral("Continue taxi")) && !item(QStringLiteral("hold"));
        }));

        QVERIFY(give(typed ? QStringLiteral("continue") : QStringLiteral("taxi")));
        QVERIFY2(!dock.model().error(), qPrintable(dock.model().error().value_or(QString())));
        // Moving again, or already on to what follows the taxi (a departure stopping at its hold bar).
        QVERIFY(waitFor([&] {
            const auto a = now();
            return a && a->phaseLabel != QStringLiteral("Holding position")
                   && (a->iasKts > 0 || a->phase != QStringLiteral("taxi"));
        }));
    }
};

} // namespace tst_dock_standin

QTEST_MAIN(tst_dock_standin::TestDockStandIn)
#include "tst_dock_standin.moc"
