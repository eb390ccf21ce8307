/*
 * Checks how landline calls are addressed, read and sent: who can be called, what a typed line
 * means, and which body finally goes to the core. The earlier tests work on plain values, where an
 * Airspace holds a small map, sector list and catalog and passes them to LandlineNeighbours. The
 * later ones use a Desk, which drives an EngineSession against an in-process core with canned
 * answers. Such a test queues the core's answer first, then types or sends something, lets pending
 * work settle, and compares both the returned text and the bodies sent. Many cases are tables,
 * with a _data slot feeding rows to the slot of the same name.
 */
#include "SeatFixture.h"

#include "engine/LandlineNeighbours.h"
#include "engine/LandlineReply.h"
#include "engine/QuickMessage.h"

#include <QJsonDocument>
#include <QTest>

namespace tst_landline {

namespace {

// An empty label falls back to the id plus " Sector", so N9 becomes "N9 Sector". That text differs
// from the position labels, which lets landlinePositions() tell which of the two lists an entry
// came from.
SectorInfo sector(const QString &id, const QString &kind, const QString &label = {})
{
    SectorInfo s;
    s.id = id;
    s.kind = kind;
    s.label = label.isEmpty() ? id + QStringLiteral(" Sector") : label;
    return s;
}

// The position id comes from the first sector, so {"N9", "N9B"} gives "N9-pos".
// QStringList::value(0) returns an empty string for an empty list, so a position without sectors
// gets the id "-pos" instead of an out-of-range access. The expected targets are written with
// sector ids, not with this id.
OpenPosition position(const QString &label, const QStringList &sectorIds, const QString &workedBy = QStringLiteral("computer"))
{
    OpenPosition p;
    p.id = sectorIds.value(0) + QStringLiteral("-pos");
    p.label = label;
    p.sectorIds = sectorIds;
    p.workedBy = workedBy;
    return p;
}

// x and y are the corner with the smallest coordinates, in nautical miles. The gap between two
// squares in a row is the second x minus the first x and the side: square(19, 0) lies 19 - 0 - 10
// = 9 NM from square(0, 0).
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
    // The sectors the player works. Tests for a tower or ground seat replace this and must set
    // seat along with it, because the two are passed on separately and nothing here keeps them in
    // step.
    QStringList mine{QStringLiteral("ME")};
    // The order matters to landlinePositions(), whose expected list follows it. N9B is here
    // without an outline in the map, so only the position it shares with N9 links it to a place.
    QList<SectorInfo> sectors{
        sector("ME", "arrival"),       sector("N9", "departure"),  sector("N11", "arrival"),
        sector("FAR", "enroute"),      sector("TWR", "tower"),     sector("GND", "ground"),
        sector("OTWR", "tower"),       sector("N9B", "combined"),
    };
    // The order matters here too: messageTargets() expects suggested targets in this order, so the
    // center's FAR comes before N11 even when N11 owns the aircraft. The departure position covers
    // two sectors and is worked by a human, which gives the tests a target whose id need not be
    // its first sector.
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
    // Left at its default for a radar seat. Tower and ground tests set it to the airport and the
    // kind of seat, for example KSAN and tower.
    LandlineNeighbours::SeatField seat;
    // When false, neighbours() passes a null map, which stands for a session whose map has not
    // been loaded.
    bool withMap = true;

    Airspace()
    {
        map.sectors = {
            {"ME", square(0, 0), std::nullopt},   {"N9", square(19, 0), std::nullopt},
            {"N11", square(21, 0), std::nullopt}, {"FAR", square(0, 200), std::nullopt},
            {"N9", square(500, 500), std::nullopt}, // a later outline of the same id is ignored
        };
        // TWR and GND share the airport KSAN while OTWR belongs to KLAX. This is what lets the
        // tests tell a tower or ground at the player's own field from one elsewhere, since none of
        // the three has an outline in the map.
        catalog.sectors.insert("TWR", Catalog::SectorFacts{"tower", std::nullopt, std::nullopt, {"KSAN"}, std::nullopt});
        catalog.sectors.insert("GND", Catalog::SectorFacts{"ground", std::nullopt, std::nullopt, {"KSAN"}, std::nullopt});
        catalog.sectors.insert("OTWR", Catalog::SectorFacts{"tower", std::nullopt, std::nullopt, {"KLAX"}, std::nullopt});
    }

    // Builds the object under test from the current fields, so call it again after changing one of
    // them. It hands out pointers to map and catalog, and both lambdas capture this, so the
    // Airspace must outlive whatever still uses them.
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
                // Labels are looked up in the positions first, then in the sector records, and the
                // id itself is the last resort. N9 therefore resolves to "San Diego Departure" and
                // not to "N9 Sector", which is why facilityShort() expects "SD" for it. An unknown
                // id such as "zulu" comes back unchanged.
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

// Flattens targets to short strings that keep their order and mark a suggested one with a star: a
// suggested N11 followed by a plain N9 gives {"N11*", "N9"}. One comparison then covers choice,
// order and suggestion.
QStringList targetIds(const QList<Messages::Target> &targets)
{
    QStringList out;
    for (const Messages::Target &t : targets)
        out.append(t.id + (t.suggested ? QStringLiteral("*") : QString()));
    return out;
}

// The callsign is fixed because the tests vary only the sectors and flight state.
// quickActionFlags() checks for this same "AAL1" in its result.
AircraftState aircraft(const QString &owner, const QString &next = {})
{
    AircraftState a;
    a.callsign = QStringLiteral("AAL1");
    a.ownerSectorId = owner;
    a.nextSectorId = next;
    return a;
}

// A session at the radar seat "ME" (or another), talking to the in-process core.
struct Desk
{
    // Must stay declared before session: members are built in order and destroyed in reverse, so
    // the environment exists when makeSession() runs and is still there while the session is torn
    // down.
    SessionEnv env;
    std::unique_ptr<EngineSession> session = env.makeSession();

    explicit Desk(const QString &mine = QStringLiteral("ME"))
    {
        session->setEndpoint(EngineEndpoint::onDevice);
        seat::take(*session, mine);
    }
    // Files an incoming request from the given sector to the first sector of this seat. The seq is
    // the number a typed reply must quote back, so with waiting(5, "NB") an approval has to go out
    // with "answer" set to 5.
    void waiting(qint64 seq, const QString &from)
    {
        Landline l;
        l.seq = seq;
        l.fromSectorId = from;
        l.toSectorId = session->mySectorIds().value(0);
        l.outcome = QStringLiteral("request");
        l.tag = QStringLiteral("PO");
        session->messages().add(l, from);
    }
    // Types one landline call and returns the text the session wants shown, where nullopt means
    // there is nothing to show. A missing `to` means that no target has been chosen.
    std::optional<QString> landline(const QString &text, const std::optional<QString> &to,
                                    const std::optional<AircraftState> &selected = std::nullopt)
    {
        // Preset to a text the tests never expect, so a callback that is not run shows up as a
        // mismatch and cannot pass for the nullopt of a successful call.
        std::optional<QString> result = QStringLiteral("(no answer)");
        session->sendLandline(text, to, selected, [&result](std::optional<QString> r) { result = std::move(r); });
        // The callback writes to the local result by reference, so the pending work has to finish
        // before this function returns. Without this the caller would get the preset text, and a
        // late callback would write to a variable that is gone.
        settle();
        return result;
    }
    // The same pattern as landline(), but for a line whose kind is not yet known: the result says
    // whether it was handled here or is an instruction to pass on. The preset again makes a
    // missing callback visible.
    EngineSession::TypedLineResult classify(const QString &text, const std::optional<AircraftState> &selected = std::nullopt)
    {
        EngineSession::TypedLineResult result{true, QStringLiteral("(no answer)")};
        session->classifyTypedLine(text, selected, [&result](EngineSession::TypedLineResult r) { result = std::move(r); });
        settle();
        return result;
    }
    // The coordination bodies the core has received so far, oldest first. Rejected actions are
    // checked by this list staying empty, not only by the text they return.
    QList<QJsonObject> sent() const { return seat::coordinates(env.core); }
};

} // namespace

// Qt Test runs the private slots as tests and calls a slot such as reply() once for each row that
// reply_data() adds. The fixtures are locals of the test slots, so each row starts with a fresh
// Airspace or Desk and no row depends on an earlier one.
class TestLandline : public QObject
{
    Q_OBJECT
private slots:
    // The rows pin down the shortening rules by their edges. "Feeder" is dropped from "Coast North
    // Feeder" because two words remain, but kept in "SoCal Departure East Feeder", where only
    // "East" would be left. Matching respects case, so a lower-case "socal approach" stays as it
    // is.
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

    // Enroute, tower and ground sectors get a fixed code from their kind. For the others the code
    // is made of initials taken after abbreviation: "San Diego Departure" becomes "SAN Dep" and
    // then "SD", and "Coast North Feeder" becomes "Coast North" and then "CN".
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
        // A five-word name shows the cap on initials: O, T, T, F are kept and the last F is cut.
        // X5 has no sector record, so its name can only come from the position list.
        a.positions.append(position("One Two Three Four Five", {"X5"}));
        QCOMPARE(a.neighbours().facilityShort(id), code);
        QCOMPARE(a.neighbours().facilityShort("X5"), QStringLiteral("OTTF"));
    }

    // The outlines sit just either side of the limit, with gaps of 19 - 10 = 9 NM and 21 - 10 = 11
    // NM. A change of the limit past either value, or measuring from the centres (19 and 21 NM),
    // would break one of the two checks.
    void adjacency()
    {
        Airspace a;
        // The returned test is kept after the temporary LandlineNeighbours is gone, so it must not
        // depend on that object staying alive.
        const SectorAdjacency near = a.neighbours().adjacencyTest();
        // This also proves that the first outline of an id wins. The second N9 square starts at
        // 500, 500 and would be far out of range if it replaced the first.
        QVERIFY(near("N9"));   // 9 NM away
        QVERIFY(!near("N11")); // 11 NM away
        QVERIFY(!near("FAR"));
        QVERIFY(near("ME"));   // the area itself
        QVERIFY(!near("TWR")); // no outline

        a.withMap = false;
        // Without a map nothing can be measured, so even N9 is no neighbour. A fresh neighbours()
        // call is needed here because the earlier test was made with the map.
        QVERIFY(!a.neighbours().adjacencyTest()("N9"));
    }

    void adjacencyInsideTheArea()
    {
        // A small sector inside a large area of the player's: far from every boundary, still a neighbour.
        Airspace a;
        // The inner square spans 45 to 50 in both directions, so the closest edge of the large
        // square is 45 NM away. Measuring only from boundary to boundary would call it distant,
        // although it lies wholly inside the player's area.
        a.map.sectors = {{"ME", square(0, 0, 100), std::nullopt}, {"IN", square(45, 45, 5), std::nullopt}};
        QVERIFY(a.neighbours().adjacencyTest()("IN"));
    }

    // Without a selection, only near radar neighbours are offered to a radar seat. Selecting an
    // aircraft adds the positions of its owner and next sector, marked as suggested and placed
    // first, even if they are far away. A tower or ground seat gets its counterpart at the same
    // airport instead.
    void messageTargets_data()
    {
        QTest::addColumn<QString>("seatKind"); // "", "tower" or "ground" (mine becomes TWR / GND)
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("withMap");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("no selection: only the near radar neighbour") << "" << "" << "" << true << QStringList{"N9"};
        QTest::newRow("far owner becomes first, suggested") << "" << "N11" << "" << true << QStringList{"N11*", "N9"};
        // Owner N9B belongs to the same position as N9, so there is one entry, not two, and it
        // carries the id of the sector that matched. The nearby N9 is not listed again as a plain
        // neighbour.
        QTest::newRow("suggested by the second sector of a position") << "" << "N9B" << "" << true << QStringList{"N9B*"};
        QTest::newRow("own aircraft: only its next sector") << "" << "ME" << "FAR" << true << QStringList{"FAR*", "N9"};
        // The owner is N11 and the next sector is FAR, yet FAR comes first: suggested targets
        // follow the position list, not the order owner, then next.
        QTest::newRow("suggested in position order") << "" << "N11" << "FAR" << true << QStringList{"FAR*", "N11*", "N9"};
        QTest::newRow("tower at another field never") << "" << "OTWR" << "" << true << QStringList{"N9"};
        // With no map N9 cannot be recognised as near and drops out, while N11 stays because a
        // suggestion comes from the aircraft and needs no distance.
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
        // Both columns empty means that nothing is selected, which is different from an aircraft
        // with empty sectors, so selected is left unset in that case.
        if (!owner.isEmpty() || !next.isEmpty())
            selected = aircraft(owner, next);
        QCOMPARE(targetIds(a.neighbours().messageTargets(selected)), expected);
    }

    void messageTargetFields()
    {
        Airspace a;
        const auto targets = a.neighbours().messageTargets(aircraft("N9B"));
        QCOMPARE(targets.size(), 1);
        // Ties each field to its source: the matched sector as id, all sectors of the position,
        // the full and abbreviated label, who works it, and the suggested flag. The aggregate is
        // positional, so a change in the order of Target's fields must be followed here.
        QCOMPARE(targets.first(), (Messages::Target{"N9B", {"N9", "N9B"}, "San Diego Departure", "SAN Dep", "human", true}));

        // A position sharing a sector with the player is never a target.
        a.positions.append(position("Shared", {"N11", "ME"}));
        a.mine = {"ME"};
        for (const Messages::Target &t : a.neighbours().messageTargets(aircraft("N11")))
            QVERIFY(t.label != QStringLiteral("Shared"));

        // With no sector of their own the player holds no position, so even the aircraft's owner
        // is not offered.
        a.mine.clear();
        QVERIFY(a.neighbours().messageTargets(aircraft("N11")).isEmpty());
    }

    // The tower seat finds only GND: its own sector is left out, and OTWR is at KLAX. Its list of
    // towers is empty because the one other sector at KSAN is a ground. For the ground seat both
    // sets hold TWR.
    void sameFieldSectors()
    {
        Airspace a;
        QVERIFY(a.neighbours().sameFieldSectors().isEmpty()); // radar seat
        a.mine = {"TWR"};
        a.seat = std::pair{QStringLiteral("KSAN"), SeatKind::tower};
        QCOMPARE(a.neighbours().sameFieldSectors(), QSet<QString>{"GND"});
        QVERIFY(a.neighbours().sameFieldTowers().isEmpty());
        // The ground seat's towers are the ones it asks for a crossing.
        a.mine = {"GND"};
        a.seat = std::pair{QStringLiteral("KSAN"), SeatKind::ground};
        QCOMPARE(a.neighbours().sameFieldSectors(), QSet<QString>{"TWR"});
        QCOMPARE(a.neighbours().sameFieldTowers(), QSet<QString>{"TWR"});
    }

    // Entries are written as id=label/short. Sector records come first and positions after them,
    // without the player's own sector or the tower and ground ones. Repeats are judged by id and
    // label together: N9 appears once as "N9 Sector" and once as "San Diego Departure", but the
    // position with that same id and label adds no third entry, while "Extra Name" gives N11
    // another.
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

    // A reply is recognised by its opening word or phrase, after an optional address such as
    // "Approach," or "departure". Whole words are required, so "okapi", "yesterday", "approves"
    // and "ok123" are no replies. "not approved" has to be read as a refusal although it contains
    // "approved", since mixing them up would grant what was denied.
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
        // Maps the optional result to the numbers in the table, with 0 for a line that is no
        // reply. The optional is tested before it is read.
        QCOMPARE(read ? (*read == LandlineReply::Kind::approve ? 1 : 2) : 0, kind);
    }

    // The exact text can be compared because QJsonObject keeps its keys sorted, whatever order
    // they were inserted in. False has to be written out, as a missing "approve" would not be the
    // same message.
    void replyBody()
    {
        QCOMPARE(QJsonDocument(LandlineReply::body(42, LandlineReply::Kind::refuse)).toJson(QJsonDocument::Compact),
                 QByteArray(R"({"answer":42,"approve":false})"));
    }

    // Only a textual id is required. Other fields with a wrong type are treated as missing instead
    // of spoiling the whole entry: the label 3 gives way to the id "x", and the text "true" does
    // not count as a true release flag.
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
        // The remaining checks read through the optional, so they must not run for a row where
        // nothing was made.
        if (!made)
            return;
        QCOMPARE(m->label, label);
        QCOMPARE(m->title, title);
        // "-" stands for an absent value, which keeps it apart from an empty prefill. The same
        // applies to crossRunway below.
        QCOMPARE(m->prefill.value_or("-"), prefill);
        QCOMPARE(m->release, release);
        QCOMPARE(m->send.has_value(), hasSend);
        QCOMPARE(m->crossRunway.value_or("-"), crossRunway);
    }

    // Bad elements are skipped one by one, so the number 7 and the entry without an id do not cost
    // the valid "a" and "b". If the answer is missing, is no JSON or is an object instead of an
    // array, the list is empty.
    void quickMessageList()
    {
        const auto list = QuickMessage::listFromAnswer(QStringLiteral(R"([{"id":"a"},{"label":"dropped"},7,{"id":"b"}])"));
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(1).id, QStringLiteral("b"));
        QVERIFY(QuickMessage::listFromAnswer(std::nullopt).isEmpty());
        QVERIFY(QuickMessage::listFromAnswer(QStringLiteral(R"({"id":"a"})")).isEmpty());
        QVERIFY(QuickMessage::listFromAnswer(QStringLiteral("not json")).isEmpty());
    }

    // The callsign and target given at sending time replace those stored in the message, so "OLD"
    // and "WRONG" must not survive. The runway lives beside "send" in the message but is merged
    // into the body that goes out.
    void quickMessageBody()
    {
        auto m = QuickMessage::fromDictionary(QJsonDocument::fromJson(
            R"({"id":"x","send":{"landline":"cross","to":"WRONG","callsign":"OLD"},"crossRunway":"9L"})").object());
        QVERIFY(m);
        QCOMPARE(QJsonDocument(m->body("AAL1", "GND")).toJson(QJsonDocument::Compact),
                 QByteArray(R"({"callsign":"AAL1","crossRunway":"9L","landline":"cross","to":"GND"})"));
    }

    // The rows vary one condition at a time around a case that holds. "releasable" needs a tower
    // seat, the player's own aircraft, a departure from this field still taxiing, and no release
    // already requested; after "unable" it may be asked again. Pattern traffic from KSAN to KSAN
    // counts as a departure.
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
        // From a tower seat a crossing applies to an aircraft that is not the tower's own, with a
        // runway given and a target at the same field. The next rows remove the field target and
        // then the runway, and each time crossable becomes null.
        QTest::newRow("tower: crossing for ground's aircraft") << "tower" << "taxi" << "GND" << "KSAN" << "KLAX" << "" << ""
                                                               << "" << "" << "27" << "GND" << "theirs" << "27";
        QTest::newRow("tower: crossing needs a target at the field") << "tower" << "taxi" << "N9" << "KSAN" << "KLAX" << ""
                                                                     << "" << "" << "" << "27" << "N9" << "theirs" << "";
        QTest::newRow("tower: crossing needs a runway") << "tower" << "taxi" << "GND" << "KSAN" << "KLAX" << "" << "" << ""
                                                        << "" << "" << "GND" << "theirs" << "";
        // A ground seat asks the tower for its own aircraft's crossing, once, and only a tower.
        QTest::newRow("ground: own aircraft held short asks the tower") << "ground" << "taxi" << "GND" << "KSAN" << "KLAX" << ""
                                                                        << "" << "" << "" << "27" << "TWR" << "mine" << "27";
        QTest::newRow("ground: arrival held short asks the tower") << "ground" << "taxi" << "GND" << "KLAX" << "KSAN" << ""
                                                                   << "" << "" << "" << "27" << "TWR" << "mine" << "27";
        QTest::newRow("ground: the tower already agreed") << "ground" << "taxi" << "GND" << "KSAN" << "KLAX" << "" << ""
                                                          << "" << "TWR" << "27" << "TWR" << "mine,agreed" << "";
        QTest::newRow("ground: not of a neighbour on radar") << "ground" << "taxi" << "GND" << "KSAN" << "KLAX" << "" << ""
                                                             << "" << "" << "27" << "N9" << "mine" << "";
        QTest::newRow("ground: another ground at the field") << "ground" << "taxi" << "GND" << "KSAN" << "KLAX" << "" << ""
                                                             << "" << "" << "27" << "GND2" << "mine" << "";
        QTest::newRow("ground: not held short") << "ground" << "taxi" << "GND" << "KSAN" << "KLAX" << "" << "" << "" << ""
                                                << "" << "TWR" << "mine" << "";
        QTest::newRow("tower: own aircraft crosses its own runway") << "tower" << "taxi" << "TWR" << "KLAX" << "KSAN" << ""
                                                                    << "" << "" << "" << "27" << "GND" << "mine" << "";
        QTest::newRow("radar: airborne, nothing to cross") << "radar" << "" << "ME" << "" << "" << "" << "" << "" << "" << "27"
                                                           << "N9" << "airborne,mine" << "";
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
            // The tower starts with GND and GND2 and loses GND2 below, leaving {"GND"}. The ground
            // seat keeps {"TWR", "GND2"} but has only TWR among its towers, so the "another
            // ground" row fails if crossings are checked against all sectors at the field instead
            // of the towers.
            s.sameFieldSectors = {seat == "tower" ? "GND" : "TWR", "GND2"};
            if (seat == "ground")
                s.sameFieldTowers = {"TWR"};
            else
                s.sameFieldSectors.remove("GND2");
        }
        AircraftState a = aircraft(owner, next);
        a.phase = phase;
        a.origin = origin;
        a.destination = destination;
        a.releaseState = releaseState;
        // Splits "state>to", so "offered>ME" gives the state "offered" and the receiver "ME". An
        // empty column leaves both parts empty.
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
            // Each flag must be present as a real boolean even when it is false. toBool() alone
            // would turn a missing key into false and hide the difference.
            QVERIFY2(flags.value(key).isBool(), key);
            if (flags.value(key).toBool())
                on.append(key);
        }
        QCOMPARE(on.join(','), trueFlags);
        // A missing key yields an undefined value, for which isNull() is false. This therefore
        // asks for an explicit null in the object, not just for no runway.
        if (crossable.isEmpty())
            QVERIFY(flags.value("crossable").isNull());
        else
            QCOMPARE(flags.value("crossable").toString(), crossable);
    }

    // A typed reply answers a waiting request, and names which one.
    void typedReplies_data()
    {
        QTest::addColumn<QString>("waiting"); // "seq:sector ..."
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected"); // "answer seq approve", "parse" or the text shown

        QTest::newRow("addressed refusal") << "5:NB" << "NB" << "Approach, unable" << "answer 5 false";
        QTest::newRow("not approved refuses") << "5:NB" << "NB" << "not approved" << "answer 5 false";
        QTest::newRow("addressed approval") << "5:NB" << "NB" << "SoCal Approach, approved" << "answer 5 true";
        QTest::newRow("approved with nothing waiting is a call") << "" << "NB" << "approved" << "parse";
        QTest::newRow("no word of ours") << "5:NB" << "NB" << "okapi" << "parse";
        // The first column lists waiting requests as seq:sector. If the chosen target has one
        // waiting, that one is answered: 6 for TWR. If it has none but only one request is
        // waiting, that one is answered, as in the next row. Several requests with no target
        // chosen are ambiguous, so nothing is sent.
        QTest::newRow("the chosen target's request") << "5:NB 6:TWR" << "TWR" << "ok" << "answer 6 true";
        QTest::newRow("the only request") << "5:NB" << "TWR" << "no" << "answer 5 false";
        QTest::newRow("several waiting, none chosen")
            << "5:NB 6:TWR" << "" << "yes" << "Several requests are waiting — pick who to answer first.";
    }

    void typedReplies()
    {
        QFETCH(QString, waiting);
        QFETCH(QString, to);
        QFETCH(QString, line);
        QFETCH(QString, expected);

        Desk d;
        for (const QString &w : waiting.split(' ', Qt::SkipEmptyParts))
            d.waiting(w.section(':', 0, 0).toLongLong(), w.section(':', 1, 1));
        // The canned parser answer is an error with the text "parsed". Getting that text back
        // shows that the line went on to the parser, while a reply must be settled without asking
        // it.
        d.env.core.answer(CoreCall::parseLandline, QStringLiteral(R"({"ok":false,"error":"parsed"})"));
        const auto result = d.landline(line, to.isEmpty() ? std::nullopt : std::optional(to));

        if (expected.startsWith("answer")) {
            QCOMPARE(result, std::nullopt);
            QCOMPARE(d.sent().size(), 1);
            const QJsonObject body = d.sent().first();
            QCOMPARE(body.value("answer").toInteger(), expected.section(' ', 1, 1).toLongLong());
            QCOMPARE(body.value("approve").toBool(), expected.section(' ', 2, 2) == "true");
            // A reply has to be recognised before the parser is involved, so the parser's call
            // count stays at zero.
            QCOMPARE(d.env.core.count(CoreCall::parseLandline), 0);
        } else if (expected == "parse") {
            QCOMPARE(result, std::optional<QString>("parsed"));
            QCOMPARE(d.env.core.count(CoreCall::parseLandline), 1);
            QVERIFY(d.sent().isEmpty());
        } else {
            QCOMPARE(result, std::optional(expected));
            QVERIFY(d.sent().isEmpty());
        }
    }

    // A call the core returns is sent as it stands. A known error text is swapped for one that
    // suits the screen, and an answer that is missing, is no object or says ok without a call ends
    // in the same general message, with nothing sent.
    void landlineCalls_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("result"); // "" for none
        QTest::addColumn<QString>("sent");   // "" for nothing sent

        QTest::newRow("call sent unchanged") << true << R"({"ok":true,"call":{"landline":"pointout","to":"NB","callsign":"AAL1"}})"
                                             << "" << R"({"callsign":"AAL1","landline":"pointout","to":"NB"})";
        QTest::newRow("reworded error") << true << "{\"ok\":false,\"error\":\"Say who you\\u0027re calling first.\"}"
                                        << "Pick who to message first." << "";
        QTest::newRow("ok without call") << true << R"({"ok":true})" << "Couldn't read that." << "";
        QTest::newRow("no answer") << false << "" << "Couldn't read that." << "";
        QTest::newRow("not an object") << true << "[]" << "Couldn't read that." << "";
    }

    void landlineCalls()
    {
        QFETCH(bool, answered);
        QFETCH(QString, answer);
        QFETCH(QString, result);
        QFETCH(QString, sent);

        Desk d;
        // Left out for the "no answer" row, so that the core has nothing to reply with.
        if (answered)
            d.env.core.answer(CoreCall::parseLandline, answer);
        AircraftState selected = aircraftNamed("AAL1");
        const auto got = d.landline(QStringLiteral("point out AAL1 to departure"), std::nullopt, selected);
        QCOMPARE(got.value_or(QString()), result);
        if (sent.isEmpty()) {
            QVERIFY(d.sent().isEmpty());
        } else {
            QCOMPARE(d.sent().size(), 1);
            QCOMPARE(QJsonDocument(d.sent().first()).toJson(QJsonDocument::Compact), sent.toUtf8());
        }

        // Checked for each row, including the one without an answer, because the question put to
        // the core does not depend on what comes back. With no target chosen, "defaultTo" must
        // still be there as an explicit null, and the selected aircraft must be the first
        // candidate.
        const QJsonObject context = jsonObject(seat::arg(d.env.core, CoreCall::parseLandline, 0, 1));
        QCOMPARE(context.keys(), (QStringList{"candidates", "defaultTo", "positions", "selectedCallsign"}));
        QVERIFY(context.value("defaultTo").isNull());
        QCOMPARE(context.value("selectedCallsign").toString(), QStringLiteral("AAL1"));
        QCOMPARE(context.value("candidates").toArray().first().toObject().value("callsign").toString(), QStringLiteral("AAL1"));
        QStringList ids;
        for (const QJsonValue &p : context.value("positions").toArray())
            ids.append(p.toObject().value("id").toString());
        QCOMPARE(ids, QStringList{"NB"});
    }

    void briefingBlocksLandlines()
    {
        Desk d;
        d.waiting(5, "NB");
        // Relief lasts until second 90 and the clock stands at 30, so 60 seconds of briefing
        // remain. The typed reply, the quick release and the typed release line take different
        // ways to the core, and each has to stop with the same text. The waiting request makes
        // "approved" a line that would otherwise be answered.
        d.session->setReliefUntilSec(90);
        d.session->setWorldTimeSec(30);
        const QString briefing = QStringLiteral("You're still taking the briefing.");
        QCOMPARE(d.landline("approved", "NB"), std::optional(briefing));
        auto release = QuickMessage::fromDictionary(QJsonObject{{"id", "rel"}, {"release", true}});
        QCOMPARE(d.session->sendQuickMessage(*release, "AAL1", "NB"), std::optional(briefing));
        // The core must call this line a release for AAL1, or classify() would not reach the
        // release path and its check for the briefing.
        d.env.core.answer(CoreCall::lineKind, QStringLiteral(R"({"kind":"release","callsign":"AAL1"})"));
        QCOMPARE(d.classify("release AAL1"), EngineSession::TypedLineResult::handledWith(briefing));
        QVERIFY(d.sent().isEmpty());
    }

    void positionChangedWhileReading()
    {
        Desk d;
        d.env.core.answer(CoreCall::parseLandline, QStringLiteral(R"({"ok":true,"call":{"landline":"message"}})"));
        std::optional<QString> result;
        d.session->sendLandline("hello", "NB", std::nullopt, [&](std::optional<QString> r) { result = r; });
        // The seat changes after the call was handed over but before settle() delivers the core's
        // answer. A call read for the old seat must not go out in the name of the new one, so the
        // caller gets some text and nothing is sent; the exact wording is left open.
        d.session->setMySectorIds({"TWR"});
        settle();
        QVERIFY(result && !result->isEmpty());
        QVERIFY(d.sent().isEmpty());
    }

    // A radar seat takes a reply to a waiting request directly, without asking the core for the
    // kind of line. A tower seat has no such shortcut, and there even a line the core calls a
    // landline stays an instruction. An answer that is missing or whose kind is not text also
    // falls back to an instruction.
    void classifyTypedLine_data()
    {
        QTest::addColumn<QString>("mine");
        QTest::addColumn<bool>("withWaiting");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("lineKind"); // the core's answer; "" for none
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("expected"); // "instruction", "handled", or "handled:<text>"
        QTest::addColumn<QString>("sent");     // the body sent, "" for none
        QTest::addColumn<int>("lineKindCalls");

        QTest::newRow("radar reply shortcut") << "ME" << true << "Approach, approved" << "" << false << "handled"
                                              << R"({"answer":5,"approve":true})" << 0;
        QTest::newRow("tower: no shortcut, landline is an instruction")
            << "TWR" << true << "approved" << R"({"kind":"landline"})" << false << "instruction" << "" << 1;
        QTest::newRow("radar landline goes out") << "ME" << false << "NB, point out AAL1" << R"({"kind":"landline"})"
                                                 << false << "handled" << R"({"landline":"pointout"})" << 1;
        // AAL1 is selected here, yet the release goes to UAL2: a callsign spoken in the line takes
        // precedence. The next row shows the selection used when the line names nobody.
        QTest::newRow("release for the named aircraft") << "TWR" << false << "release UAL2"
                                                        << R"({"kind":"release","callsign":"UAL2"})" << true << "handled"
                                                        << R"({"requestRelease":"UAL2"})" << 1;
        QTest::newRow("release for the selected one") << "TWR" << false << "release" << R"({"kind":"release"})" << true
                                                      << "handled" << R"({"requestRelease":"AAL1"})" << 1;
        QTest::newRow("release for nobody")
            << "TWR" << false << "release" << R"({"kind":"release"})" << false
            << "handled:Request a release for which aircraft? Select it or say its callsign." << "" << 1;
        QTest::newRow("instruction kind") << "ME" << false << "AAL1 c50" << R"({"kind":"instruction"})" << true
                                          << "instruction" << "" << 1;
        QTest::newRow("no answer") << "ME" << false << "AAL1 c50" << "" << true << "instruction" << "" << 1;
        QTest::newRow("kind not text") << "ME" << false << "AAL1 c50" << R"({"kind":3})" << true << "instruction" << ""
                                       << 1;
    }

    void classifyTypedLine()
    {
        QFETCH(QString, mine);
        QFETCH(bool, withWaiting);
        QFETCH(QString, line);
        QFETCH(QString, lineKind);
        QFETCH(bool, selected);
        QFETCH(QString, expected);
        QFETCH(QString, sent);
        QFETCH(int, lineKindCalls);

        Desk d(mine);
        if (withWaiting) {
            d.waiting(5, "NB");
            d.session->messages().setTo(QStringLiteral("NB"));
        }
        if (!lineKind.isEmpty())
            d.env.core.answer(CoreCall::lineKind, lineKind);
        // The body expected for an outgoing landline comes from this canned answer, not from the
        // typed words, so the row proves only that the line was passed on and its result sent.
        d.env.core.answer(CoreCall::parseLandline, QStringLiteral(R"({"ok":true,"call":{"landline":"pointout"}})"));
        const auto result = d.classify(line, selected ? std::optional(aircraftNamed("AAL1")) : std::nullopt);

        // The table's "handled" means done with nothing to show. With a text after the first
        // colon, section(':', 1) takes all that follows, so a message containing further colons
        // would stay whole.
        if (expected == "instruction")
            QCOMPARE(result, EngineSession::TypedLineResult::instruction());
        else if (expected == "handled")
            QCOMPARE(result, EngineSession::TypedLineResult::handledWith(std::nullopt));
        else
            QCOMPARE(result, EngineSession::TypedLineResult::handledWith(expected.section(':', 1)));
        QCOMPARE(d.env.core.count(CoreCall::lineKind), lineKindCalls);
        if (lineKindCalls) {
            const bool tower = mine == "TWR";
            // The third argument tells the core whether the line was typed at a tower seat.
            // std::get throws if that argument is not a bool, so a changed argument order cannot
            // slip through unnoticed.
            QCOMPARE(std::get<bool>(d.env.core.argsOf(CoreCall::lineKind).first().at(2)), tower);
        }
        if (sent.isEmpty()) {
            QVERIFY(d.sent().isEmpty());
        } else {
            QCOMPARE(d.sent().size(), 1);
            QCOMPARE(QJsonDocument(d.sent().first()).toJson(QJsonDocument::Compact), sent.toUtf8());
        }
    }

    void quickActionsFromTheCore()
    {
        Desk d;
        d.env.core.answer(CoreCall::quickActions, QStringLiteral(R"([{"id":"po","label":"Point out"},{"label":"x"}])"));
        QList<QuickMessage> actions;
        const auto ask = [&] {
            // Starts with one blank entry so that an empty result has to come from the callback.
            // Starting empty, the second check would pass even if no answer ever came.
            actions = {QuickMessage{}};
            d.session->quickActions(aircraftNamed("AAL1"), std::nullopt, [&](QList<QuickMessage> a) { actions = a; });
            settle();
        };
        ask();
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions.first().label, QStringLiteral("Point out"));
        const QJsonObject flags = jsonObject(seat::arg(d.env.core, CoreCall::quickActions, 0, 0));
        QCOMPARE(flags.value("callsign").toString(), QStringLiteral("AAL1"));
        QVERIFY(flags.value("airborne").toBool());

        d.session->setMySectorIds({});
        ask();
        QVERIFY(actions.isEmpty());
        // Without a seat the empty list is given straight away: the count is still 1, from the
        // first ask.
        QCOMPARE(d.env.core.count(CoreCall::quickActions), 1);
    }

    void sendQuickMessage()
    {
        Desk d;
        // Reads through the optional without testing it, so the JSON passed in must contain a
        // textual id.
        const auto action = [](const char *json) { return *QuickMessage::fromDictionary(QJsonDocument::fromJson(json).object()); };

        // The release flag wins over "send" and needs no target, so only a release request goes
        // out. The prefill message that follows has nothing to send, and the third needs a target
        // and gets an explanation instead.
        QCOMPARE(d.session->sendQuickMessage(action(R"({"id":"r","release":true,"send":{"x":1}})"), "AAL1", std::nullopt),
                 std::nullopt);
        QCOMPARE(d.session->sendQuickMessage(action(R"({"id":"p","prefill":"PO "})"), "AAL1", "NB"), std::nullopt);
        QCOMPARE(d.session->sendQuickMessage(action(R"({"id":"s","send":{"landline":"pointout"}})"), "AAL1", std::nullopt),
                 std::optional<QString>("No position to message — pick one at the top."));
        QCOMPARE(d.session->sendQuickMessage(
                     action(R"({"id":"s","send":{"landline":"cross","to":"X","callsign":"Y"},"crossRunway":"27"})"), "AAL1",
                     "GND"),
                 std::nullopt);
        settle();
        const auto sent = d.sent();
        // Four actions were tried but only the release and the crossing leave the desk. In the
        // second body the target and callsign given at sending have replaced "X" and "Y".
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0), (QJsonObject{{"requestRelease", "AAL1"}}));
        QCOMPARE(sent.at(1),
                 (QJsonObject{{"landline", "cross"}, {"to", "GND"}, {"callsign", "AAL1"}, {"crossRunway", "27"}}));
    }
};

} // namespace tst_landline

// The tests need an event loop but no windows, so a core application is enough. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_landline::TestLandline)
#include "tst_landline.moc"
