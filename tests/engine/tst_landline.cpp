#include "engine/LandlineNeighbours.h"
#include "engine/LandlineReply.h"
#include "engine/QuickMessage.h"

#include <QJsonDocument>
#include <QTest>

namespace {

SectorInfo sector(const QString &id, const QString &kind, const QString &label = {})
{
    SectorInfo s;
    s.id = id;
    s.kind = kind;
    s.label = label.isEmpty() ? id + QStringLiteral(" Sector") : label;
    return s;
}

OpenPosition position(const QString &label, const QStringList &sectorIds, const QString &workedBy = QStringLiteral("computer"))
{
    OpenPosition p;
    p.id = sectorIds.value(0) + QStringLiteral("-pos");
    p.label = label;
    p.sectorIds = sectorIds;
    p.workedBy = workedBy;
    return p;
}

QPainterPath square(double x, double y, double side = 10)
{
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    p.addRect(x, y, side, side);
    return p;
}

// The player's square at the origin, radar neighbours 9 NM and 11 NM east of it, a centre
// sector far north, and a tower and ground at two airfields.
struct Airspace
{
    QStringList mine{QStringLiteral("ME")};
    QList<SectorInfo> sectors{
        sector("ME", "arrival"),       sector("N9", "departure"),  sector("N11", "arrival"),
        sector("FAR", "enroute"),      sector("TWR", "tower"),     sector("GND", "ground"),
        sector("OTWR", "tower"),       sector("N9B", "combined"),
    };
    QList<OpenPosition> positions{
        position("SoCal Approach Mine", {"ME"}),
        position("Los Angeles Center Sector 5", {"FAR"}),
        position("San Diego Departure", {"N9", "N9B"}, "human"),
        position("Coast North Feeder", {"N11"}),
        position("San Diego Tower", {"TWR"}),
        position("San Diego Ground", {"GND"}),
        position("Other Tower", {"OTWR"}),
    };
    MapGeometry map;
    Catalog catalog;
    LandlineNeighbours::SeatField seat;
    bool withMap = true;

    Airspace()
    {
        map.sectors = {
            {"ME", square(0, 0), std::nullopt},   {"N9", square(19, 0), std::nullopt},
            {"N11", square(21, 0), std::nullopt}, {"FAR", square(0, 200), std::nullopt},
            {"N9", square(500, 500), std::nullopt}, // a later outline of the same id is ignored
        };
        catalog.sectors.insert("TWR", Catalog::SectorFacts{"tower", std::nullopt, std::nullopt, {"KSAN"}, std::nullopt});
        catalog.sectors.insert("GND", Catalog::SectorFacts{"ground", std::nullopt, std::nullopt, {"KSAN"}, std::nullopt});
        catalog.sectors.insert("OTWR", Catalog::SectorFacts{"tower", std::nullopt, std::nullopt, {"KLAX"}, std::nullopt});
    }

    LandlineNeighbours neighbours() const
    {
        return LandlineNeighbours{
            mine,
            sectors,
            positions,
            withMap ? &map : nullptr,
            &catalog,
            seat,
            [this](const AircraftState &a) { return mine.contains(a.ownerSectorId); },
            [this](const QString &id) {
                for (const OpenPosition &p : positions)
                    if (p.sectorIds.contains(id))
                        return p.label;
                for (const SectorInfo &s : sectors)
                    if (s.id == id)
                        return s.label;
                return id;
            },
        };
    }
};

QStringList targetIds(const QList<Messages::Target> &targets)
{
    QStringList out;
    for (const Messages::Target &t : targets)
        out.append(t.id + (t.suggested ? QStringLiteral("*") : QString()));
    return out;
}

AircraftState aircraft(const QString &owner, const QString &next = {})
{
    AircraftState a;
    a.callsign = QStringLiteral("AAL1");
    a.ownerSectorId = owner;
    a.nextSectorId = next;
    return a;
}

} // namespace

class TestLandline : public QObject
{
    Q_OBJECT
private slots:
    void abbreviate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("abbreviated");
        QTest::newRow("center") << "Los Angeles Center Sector 5" << "Center Sector 5";
        QTest::newRow("departure") << "San Diego Departure" << "SAN Dep";
        QTest::newRow("feeder dropped") << "Coast North Feeder" << "Coast North";
        QTest::newRow("feeder kept when one word would remain") << "SoCal Departure East Feeder" << "East Feeder";
        QTest::newRow("approach suffix") << "Las Vegas Approach" << "Las Vegas";
        QTest::newRow("los angeles") << "Los Angeles Tower" << "LA Tower";
        QTest::newRow("socal prefix") << "SoCal Approach Zuma" << "Zuma";
        QTest::newRow("case-sensitive") << "socal approach Zuma" << "socal approach Zuma";
        QTest::newRow("empty") << "" << "";
    }

    void abbreviate()
    {
        QFETCH(QString, name);
        QFETCH(QString, abbreviated);
        QCOMPARE(abbreviateFacilityName(name), abbreviated);
    }

    void facilityShort_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("code");
        QTest::newRow("enroute") << "FAR" << "CTR";
        QTest::newRow("tower") << "TWR" << "TWR";
        QTest::newRow("ground") << "GND" << "GND";
        QTest::newRow("initials of the abbreviation") << "N9" << "SD";
        QTest::newRow("feeder") << "N11" << "CN";
        QTest::newRow("unknown id: its own initial") << "zulu" << "Z";
        QTest::newRow("empty") << "" << "";
    }

    void facilityShort()
    {
        QFETCH(QString, id);
        QFETCH(QString, code);
        Airspace a;
        a.positions.append(position("One Two Three Four Five", {"X5"}));
        QCOMPARE(a.neighbours().facilityShort(id), code);
        QCOMPARE(a.neighbours().facilityShort("X5"), QStringLiteral("OTTF"));
    }

    void adjacency()
    {
        Airspace a;
        const SectorAdjacency near = a.neighbours().adjacencyTest();
        QVERIFY(near("N9"));   // 9 NM away
        QVERIFY(!near("N11")); // 11 NM away
        QVERIFY(!near("FAR"));
        QVERIFY(near("ME"));   // the area itself
        QVERIFY(!near("TWR")); // no outline

        a.withMap = false;
        QVERIFY(!a.neighbours().adjacencyTest()("N9"));
    }

    void adjacencyInsideTheArea()
    {
        // A small sector inside a large area of the player's: far from every boundary, still a neighbour.
        Airspace a;
        a.map.sectors = {{"ME", square(0, 0, 100), std::nullopt}, {"IN", square(45, 45, 5), std::nullopt}};
        QVERIFY(a.neighbours().adjacencyTest()("IN"));
    }

    void messageTargets_data()
    {
        QTest::addColumn<QString>("seatKind"); // "", "tower" or "ground" (mine becomes TWR / GND)
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("withMap");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("no selection: only the near radar neighbour") << "" << "" << "" << true << QStringList{"N9"};
        QTest::newRow("far owner becomes first, suggested") << "" << "N11" << "" << true << QStringList{"N11*", "N9"};
        QTest::newRow("suggested by the second sector of a position") << "" << "N9B" << "" << true << QStringList{"N9B*"};
        QTest::newRow("own aircraft: only its next sector") << "" << "ME" << "FAR" << true << QStringList{"FAR*", "N9"};
        QTest::newRow("suggested in position order") << "" << "N11" << "FAR" << true << QStringList{"FAR*", "N11*", "N9"};
        QTest::newRow("tower at another field never") << "" << "OTWR" << "" << true << QStringList{"N9"};
        QTest::newRow("no map: suggested only") << "" << "N11" << "" << false << QStringList{"N11*"};
        QTest::newRow("tower seat sees its ground") << "tower" << "" << "" << true << QStringList{"GND"};
        QTest::newRow("ground seat sees its tower") << "ground" << "" << "" << true << QStringList{"TWR"};
    }

    void messageTargets()
    {
        QFETCH(QString, seatKind);
        QFETCH(QString, owner);
        QFETCH(QString, next);
        QFETCH(bool, withMap);
        QFETCH(QStringList, expected);

        Airspace a;
        a.withMap = withMap;
        if (seatKind == "tower") {
            a.mine = {"TWR"};
            a.seat = std::pair{QStringLiteral("KSAN"), SeatKind::tower};
        } else if (seatKind == "ground") {
            a.mine = {"GND"};
            a.seat = std::pair{QStringLiteral("KSAN"), SeatKind::ground};
        }
        std::optional<AircraftState> selected;
        if (!owner.isEmpty() || !next.isEmpty())
            selected = aircraft(owner, next);
        QCOMPARE(targetIds(a.neighbours().messageTargets(selected)), expected);
    }

    void messageTargetFields()
    {
        Airspace a;
        const auto targets = a.neighbours().messageTargets(aircraft("N9B"));
        QCOMPARE(targets.size(), 1);
        QCOMPARE(targets.first(), (Messages::Target{"N9B", {"N9", "N9B"}, "San Diego Departure", "SAN Dep", "human", true}));

        // A position sharing a sector with the player is never a target.
        a.positions.append(position("Shared", {"N11", "ME"}));
        a.mine = {"ME"};
        for (const Messages::Target &t : a.neighbours().messageTargets(aircraft("N11")))
            QVERIFY(t.label != QStringLiteral("Shared"));

        a.mine.clear();
        QVERIFY(a.neighbours().messageTargets(aircraft("N11")).isEmpty());
    }

    void sameFieldSectors()
    {
        Airspace a;
        QVERIFY(a.neighbours().sameFieldSectors().isEmpty()); // radar seat
        a.mine = {"TWR"};
        a.seat = std::pair{QStringLiteral("KSAN"), SeatKind::tower};
        QCOMPARE(a.neighbours().sameFieldSectors(), QSet<QString>{"GND"});
    }

    void landlinePositions()
    {
        Airspace a;
        a.sectors.append(sector("N9", "arrival", "San Diego Departure")); // a second record of a listed id
        a.positions.append(position("Extra Name", {"N11"}));
        QStringList got;
        for (const QJsonObject &o : a.neighbours().landlinePositions())
            got.append(o.value("id").toString() + "=" + o.value("label").toString() + "/" + o.value("short").toString());
        QCOMPARE(got, (QStringList{
                          "N9=N9 Sector/N9 Sector", "N11=N11 Sector/N11 Sector", "FAR=FAR Sector/FAR Sector",
                          "N9B=N9B Sector/N9B Sector", "N9=San Diego Departure/SAN Dep",
                          "FAR=Los Angeles Center Sector 5/Center Sector 5", "N11=Coast North Feeder/Coast North",
                          "N11=Extra Name/Extra Name",
                      }));
    }

    void reply_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("kind"); // 0 none, 1 approve, 2 refuse

        QTest::newRow("approved") << "approved" << 1;
        QTest::newRow("addressed approval") << "SoCal Approach, approved" << 1;
        QTest::newRow("addressed refusal") << "Approach, unable" << 2;
        QTest::newRow("not approved is a refusal") << "not approved" << 2;
        QTest::newRow("point out approved") << "Point out approved" << 1;
        QTest::newRow("pointout approved") << "pointout approved" << 1;
        QTest::newRow("ok") << "OK" << 1;
        QTest::newRow("okay with stop") << "okay." << 1;
        QTest::newRow("yes with leading blanks") << "   yes" << 1;
        QTest::newRow("released after address") << "departure released" << 1;
        QTest::newRow("no") << "No." << 2;
        QTest::newRow("negative") << "negative, traffic" << 2;
        QTest::newRow("denied") << "Coast feeder, denied" << 2;
        QTest::newRow("okapi is no word of ours") << "okapi" << 0;
        QTest::newRow("nothing") << "nothing to report" << 0;
        QTest::newRow("yesterday") << "yesterday" << 0;
        QTest::newRow("approves") << "approves" << 0;
        QTest::newRow("ok joined to digits") << "ok123" << 0;
        QTest::newRow("notapproved") << "notapproved" << 0;
        QTest::newRow("instruction") << "AAL12 climb and maintain 5000" << 0;
        QTest::newRow("a call") << "Coast feeder, point out AAL12" << 0;
        QTest::newRow("empty") << "" << 0;
    }

    void reply()
    {
        QFETCH(QString, line);
        QFETCH(int, kind);
        const auto read = LandlineReply::read(line);
        QCOMPARE(read ? (*read == LandlineReply::Kind::approve ? 1 : 2) : 0, kind);
    }

    void replyBody()
    {
        QCOMPARE(QJsonDocument(LandlineReply::body(42, LandlineReply::Kind::refuse)).toJson(QJsonDocument::Compact),
                 QByteArray(R"({"answer":42,"approve":false})"));
    }

    void quickMessageFromDictionary_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("made");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("prefill"); // "-" for none
        QTest::addColumn<bool>("release");
        QTest::addColumn<bool>("hasSend");
        QTest::addColumn<QString>("crossRunway"); // "-" for none

        QTest::newRow("full") << R"({"id":"po","label":"Point out","title":"Point out to them","prefill":"PO ","release":true,"send":{"landline":"pointout"},"crossRunway":"27"})"
                              << true << "Point out" << "Point out to them" << "PO " << true << true << "27";
        QTest::newRow("label missing shows the id") << R"({"id":"rel"})" << true << "rel" << "" << "-" << false << false << "-";
        QTest::newRow("wrong types count as absent")
            << R"({"id":"x","label":3,"title":null,"prefill":false,"release":"true","send":[1],"crossRunway":27})"
            << true << "x" << "" << "-" << false << false << "-";
        QTest::newRow("no id") << R"({"label":"Nameless"})" << false << "" << "" << "-" << false << false << "-";
        QTest::newRow("id not text") << R"({"id":5})" << false << "" << "" << "-" << false << false << "-";
    }

    void quickMessageFromDictionary()
    {
        QFETCH(QString, json);
        QFETCH(bool, made);
        QFETCH(QString, label);
        QFETCH(QString, title);
        QFETCH(QString, prefill);
        QFETCH(bool, release);
        QFETCH(bool, hasSend);
        QFETCH(QString, crossRunway);

        const auto m = QuickMessage::fromDictionary(QJsonDocument::fromJson(json.toUtf8()).object());
        QCOMPARE(m.has_value(), made);
        if (!made)
            return;
        QCOMPARE(m->label, label);
        QCOMPARE(m->title, title);
        QCOMPARE(m->prefill.value_or("-"), prefill);
        QCOMPARE(m->release, release);
        QCOMPARE(m->send.has_value(), hasSend);
        QCOMPARE(m->crossRunway.value_or("-"), crossRunway);
    }

    void quickMessageList()
    {
        const auto list = QuickMessage::listFromAnswer(QStringLiteral(R"([{"id":"a"},{"label":"dropped"},7,{"id":"b"}])"));
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(1).id, QStringLiteral("b"));
        QVERIFY(QuickMessage::listFromAnswer(std::nullopt).isEmpty());
        QVERIFY(QuickMessage::listFromAnswer(QStringLiteral(R"({"id":"a"})")).isEmpty());
        QVERIFY(QuickMessage::listFromAnswer(QStringLiteral("not json")).isEmpty());
    }

    void quickMessageBody()
    {
        auto m = QuickMessage::fromDictionary(QJsonDocument::fromJson(
            R"({"id":"x","send":{"landline":"cross","to":"WRONG","callsign":"OLD"},"crossRunway":"9L"})").object());
        QVERIFY(m);
        QCOMPARE(QJsonDocument(m->body("AAL1", "GND")).toJson(QJsonDocument::Compact),
                 QByteArray(R"({"callsign":"AAL1","crossRunway":"9L","landline":"cross","to":"GND"})"));
    }

    void quickActionFlags_data()
    {
        QTest::addColumn<QString>("seat"); // "radar", "tower", "ground"
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("releaseState");
        QTest::addColumn<QString>("handoff"); // "state>to"
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("coordinationWith");
        QTest::addColumn<QString>("crossRunway");
        QTest::addColumn<QString>("target"); // sector of the target position, or ""
        QTest::addColumn<QString>("trueFlags");
        QTest::addColumn<QString>("crossable"); // "" for null

        QTest::newRow("radar: airborne, mine") << "radar" << "" << "ME" << "" << "" << "" << "" << "" << "" << "" << ""
                                               << "airborne,mine" << "";
        QTest::newRow("radar: theirs, offered to me") << "radar" << "" << "N9" << "" << "" << "" << "offered>ME" << "" << ""
                                                      << "" << "N9" << "airborne,theirs,inbound" << "";
        QTest::newRow("radar: next sector mine, agreed") << "radar" << "" << "N9" << "" << "" << "" << "" << "ME" << "N9"
                                                         << "" << "N9" << "airborne,theirs,inbound,agreed" << "";
        QTest::newRow("tower: own departure releasable") << "tower" << "taxi" << "TWR" << "KSAN" << "KLAX" << "" << ""
                                                         << "" << "" << "" << "" << "mine,releasable" << "";
        QTest::newRow("tower: after unable, releasable again") << "tower" << "taxi" << "TWR" << "KSAN" << "KLAX" << "unable"
                                                               << "" << "" << "" << "" << "" << "mine,releasable" << "";
        QTest::newRow("tower: release already asked") << "tower" << "taxi" << "TWR" << "KSAN" << "KLAX" << "requested" << ""
                                                      << "" << "" << "" << "" << "mine" << "";
        QTest::newRow("tower: rolling") << "tower" << "takeoff" << "TWR" << "KSAN" << "KLAX" << "" << "" << "" << "" << ""
                                        << "" << "mine" << "";
        QTest::newRow("tower: arrival here") << "tower" << "taxi" << "TWR" << "KLAX" << "KSAN" << "" << "" << "" << "" << ""
                                             << "" << "mine" << "";
        QTest::newRow("tower: pattern flight here") << "tower" << "taxi" << "TWR" << "KSAN" << "KSAN" << "" << "" << "" << ""
                                                    << "" << "" << "mine,releasable" << "";
        QTest::newRow("ground seat: never releasable") << "ground" << "taxi" << "GND" << "KSAN" << "KLAX" << "" << "" << ""
                                                       << "" << "" << "" << "mine" << "";
        QTest::newRow("tower: crossing for ground's aircraft") << "tower" << "taxi" << "GND" << "KSAN" << "KLAX" << "" << ""
                                                               << "" << "" << "27" << "GND" << "theirs" << "27";
        QTest::newRow("tower: crossing needs a target at the field") << "tower" << "taxi" << "N9" << "KSAN" << "KLAX" << ""
                                                                     << "" << "" << "" << "27" << "N9" << "theirs" << "";
        QTest::newRow("tower: crossing needs a runway") << "tower" << "taxi" << "GND" << "KSAN" << "KLAX" << "" << "" << ""
                                                        << "" << "" << "GND" << "theirs" << "";
    }

    void quickActionFlags()
    {
        QFETCH(QString, seat);
        QFETCH(QString, phase);
        QFETCH(QString, owner);
        QFETCH(QString, origin);
        QFETCH(QString, destination);
        QFETCH(QString, releaseState);
        QFETCH(QString, handoff);
        QFETCH(QString, next);
        QFETCH(QString, coordinationWith);
        QFETCH(QString, crossRunway);
        QFETCH(QString, target);
        QFETCH(QString, trueFlags);
        QFETCH(QString, crossable);

        QuickMessage::Seat s;
        if (seat == "radar") {
            s.mySectorIds = {"ME"};
        } else {
            s.mySectorIds = {seat == "tower" ? "TWR" : "GND"};
            s.seatField = std::pair{QStringLiteral("KSAN"), seat == "tower" ? SeatKind::tower : SeatKind::ground};
            s.sameFieldSectors = {seat == "tower" ? "GND" : "TWR"};
        }
        AircraftState a = aircraft(owner, next);
        a.phase = phase;
        a.origin = origin;
        a.destination = destination;
        a.releaseState = releaseState;
        a.handoffState = handoff.section('>', 0, 0);
        a.handoffTo = handoff.section('>', 1, 1);
        a.coordinationWith = coordinationWith;
        a.crossRunway = crossRunway;
        std::optional<Messages::Target> t;
        if (!target.isEmpty())
            t = Messages::Target{target, {target}, target, target, "computer", false};

        const QJsonObject flags = QuickMessage::flags(a, s.mySectorIds.contains(owner), t, s);
        QCOMPARE(flags.value("callsign").toString(), QStringLiteral("AAL1"));
        QStringList on;
        for (const char *key : {"airborne", "mine", "theirs", "inbound", "agreed", "releasable"}) {
            QVERIFY2(flags.value(key).isBool(), key);
            if (flags.value(key).toBool())
                on.append(key);
        }
        QCOMPARE(on.join(','), trueFlags);
        if (crossable.isEmpty())
            QVERIFY(flags.value("crossable").isNull());
        else
            QCOMPARE(flags.value("crossable").toString(), crossable);
    }
};

QTEST_GUILESS_MAIN(TestLandline)
#include "tst_landline.moc"
