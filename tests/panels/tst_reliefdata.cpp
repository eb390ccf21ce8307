/*
 * Checks the relief briefing in both directions: decoding the core's JSON answer into ReliefData,
 * and building the request from a session's seat, sectors, aircraft and conflicts. The answer
 * kGood is the shared base: one test reads it member by member, another breaks it one key at a
 * time, and the request tests feed it back through the fake core. The tests prime the fake core
 * before asking, then call settle() before they look at the callback's result or the recorded
 * request.
 */
#include "engine/SeatFixture.h"
#include "panels/ReliefData.h"
#include "protocol/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Two oddities are deliberate test input: departing is written 2.0 and must still decode as the
// whole number 2, and the unknown key "extra" must not make the answer fail.
const QString kGood = uR"({"arriving":3,"departing":2.0,"passing":1,"onFrequency":4,"inbound":["AAL1"],)"
                      uR"("runways":[{"field":"KLAX","runways":["24R","25L"]}],)"
                      uR"("items":[{"cls":"warn","text":"<b>AAL1</b> is low"}],"cleared":["UAL2"],"extra":true})"_s;

AircraftState plane(const QString &callsign, const QString &owner, const QString &rules = {})
{
    AircraftState a = aircraftNamed(callsign);
    a.ownerSectorId = owner;
    a.flightRules = rules;
    return a;
}

// The JSON text of the request's object as the core received it.
QJsonObject lastRequest(const FakeCoreRuntime &core)
{
    const auto calls = core.argsOf(CoreCall::relief);
    // With no relief call recorded this gives an empty object, because last() must not be called
    // on an empty list.
    return calls.isEmpty() ? QJsonObject() : jsonObject(FakeCoreRuntime::text(calls.last(), 0));
}

} // namespace

class TestReliefData : public QObject
{
    Q_OBJECT
private slots:
    void decodesEveryMember()
    {
        const auto d = ReliefData::decode(kGood.toUtf8());
        // The error is read only when decoding failed, as a successful result holds none.
        QVERIFY2(d, d ? "" : qPrintable(d.error()));
        QCOMPARE(d->arriving, 3);
        QCOMPARE(d->departing, 2);
        QCOMPARE(d->passing, 1);
        QCOMPARE(d->onFrequency, 4);
        QCOMPARE(d->inbound, QStringList{u"AAL1"_s});
        QCOMPARE(d->runways, (QList<ReliefData::Field>{{u"KLAX"_s, {u"24R"_s, u"25L"_s}}}));
        QCOMPARE(d->items, (QList<ReliefData::Item>{{u"warn"_s, u"<b>AAL1</b> is low"_s}}));
        QCOMPARE(d->cleared, QStringList{u"UAL2"_s});

        // Records compare and hash by every member.
        const QSet<ReliefData::Item> items{{u"warn"_s, u"x"_s}, {u"warn"_s, u"x"_s}, {u"bad"_s, u"x"_s}};
        // The two equal warn items collapse into one, and the bad item stays apart although its
        // text is the same.
        QCOMPARE(items.size(), 2);
        const QSet<ReliefData::Field> fields{{u"KLAX"_s, {u"24R"_s}}, {u"KLAX"_s, {u"25L"_s}}};
        QCOMPARE(fields.size(), 2);
    }

    void refusesABrokenAnswer_data()
    {
        QTest::addColumn<QString>("change"); // key=JSON value, or -key to drop it
        QTest::newRow("no cleared") << u"-cleared"_s;
        QTest::newRow("no arriving") << u"-arriving"_s;
        // The counterpart of the 2.0 in kGood: a number with a real fraction is refused, not
        // rounded.
        QTest::newRow("fractional count") << uR"(passing=1.5)"_s;
        QTest::newRow("count as text") << uR"(onFrequency="4")"_s;
        QTest::newRow("inbound number") << uR"(inbound=["AAL1",7])"_s;
        QTest::newRow("runway field missing") << uR"(runways=[{"runways":["24R"]}])"_s;
        QTest::newRow("runways not strings") << uR"(runways=[{"field":"KLAX","runways":[24]}])"_s;
        QTest::newRow("item without cls") << uR"(items=[{"text":"x"}])"_s;
        QTest::newRow("item text null") << uR"(items=[{"cls":"warn","text":null}])"_s;
        QTest::newRow("items object") << uR"(items={})"_s;
    }
    void refusesABrokenAnswer()
    {
        QFETCH(QString, change);
        // Each row starts from the good answer and changes one key, so a refusal can only come
        // from that change.
        QJsonObject o = jsonObject(kGood);
        if (change.startsWith(u'-')) {
            o.remove(change.mid(1));
        } else {
            const qsizetype eq = change.indexOf(u'=');
            // A bare value such as 1.5 is wrapped as [1.5] and taken out again at index 0, so that
            // the parser gets an array as its top level, whatever the type of the value.
            const QJsonDocument v = QJsonDocument::fromJson(("[" + change.mid(eq + 1) + "]").toUtf8());
            o.insert(change.left(eq), v.array().at(0));
        }
        QVERIFY(!ReliefData::decode(QJsonDocument(o).toJson()));
    }

    // The request as the core sees it, for a seat whose position holds two sectors.
    void requestDescribesThePosition()
    {
        SessionEnv env;
        auto session = env.makeSession();
        seat::take(*session, u"ME"_s);
        Catalog catalog = seat::catalog();
        catalog.sectors.insert(u"ME"_s, seat::facts(u"approach"_s, {u"KSMO"_s, u"KLAX"_s}));
        // Both sectors list KLAX, so the expected fields KBUR, KLAX, KSMO show that the lists are
        // merged, sorted and freed of duplicates.
        catalog.sectors.insert(u"ME2"_s, seat::facts(u"approach"_s, {u"KLAX"_s, u"KBUR"_s}));
        session->setCatalog(catalog);
        QList<SectorInfo> sectors = session->sectors();
        sectors.append(seat::sector(u"ME2"_s, u"arrival"_s, u"Coast North"_s));
        // This sector belongs to no position and is labelled with its own name, whereas ME2 takes
        // the name of the position that holds it.
        sectors.append(seat::sector(u"LONE"_s, u"arrival"_s, u"Lone Sector"_s));
        session->setSectors(sectors);
        QList<OpenPosition> positions = session->positions();
        positions[0].sectorIds = {u"ME"_s, u"ME2"_s};
        session->setPositions(positions);
        session->setMySectorIds({u"ME"_s, u"ME2"_s});

        // Owned by NB but entering ME2 next, so it counts as inbound. DAL3 has the same owner and
        // no next sector, so it appears in neither list.
        AircraftState coming = plane(u"SWA9"_s, u"NB"_s);
        coming.nextSectorId = u"ME2"_s;
        coming.nextInNm = 20;
        session->setAircraft({plane(u"AAL1"_s, u"ME"_s), plane(u"N12AB"_s, u"ME"_s, u"VFR"_s),
                              plane(u"DAL3"_s, u"NB"_s), plane(u"UAL2"_s, u"ME2"_s), coming});

        env.core.answer(CoreCall::alerts,
                        uR"({"conflicts":[{"a":"AAL1","b":"UAL2"},{"a":"AAL1","b":"DAL3","inSec":42.5}],"msaw":[]})"_s);
        session->refreshAlerts();
        settle();
        QCOMPARE(session->alerts().conflicts.size(), 2);

        env.core.answer(CoreCall::relief, kGood);
        std::optional<ReliefData> got;
        int answers = 0;
        requestRelief(*session, this, [&](std::optional<ReliefData> d) {
            got = d;
            ++answers;
        });
        settle();
        QCOMPARE(answers, 1);
        QVERIFY(got);
        QCOMPARE(got->onFrequency, 4);

        const QString sent = FakeCoreRuntime::text(env.core.argsOf(CoreCall::relief).last(), 0);
        // Comparing the whole text also pins what is left out: the conflict without inSec gains no
        // such key, and the msaw list is not sent.
        QCOMPARE(sent,
                 uR"({"conflicts":[{"a":"AAL1","b":"UAL2"},{"a":"AAL1","b":"DAL3","inSec":42.5}],)"
                 uR"("fields":["KBUR","KLAX","KSMO"],"inbound":["SWA9"],)"
                 uR"("labels":{"GND":"San Diego Ground","LONE":"Lone Sector","ME":"SoCal Approach Coast",)"
                 uR"("ME2":"SoCal Approach Coast","NB":"San Diego Departure","TWR":"San Diego Tower"},)"
                 uR"("mine":["AAL1","N12AB","UAL2"],"tower":false})"_s);

        // The VFR switch decides whether the player's VFR aircraft is theirs to brief.
        session->setVfrTrafficField(false);
        // The callback is empty because only the recorded request matters here. N12AB, the one
        // aircraft with VFR rules, drops out.
        requestRelief(*session, this, {});
        settle();
        QCOMPARE(lastRequest(env.core).value(u"mine"_s).toArray(), (QJsonArray{u"AAL1"_s, u"UAL2"_s}));
    }

    void requestAtTowerAndWithoutSeat_data()
    {
        QTest::addColumn<QString>("mine");
        QTest::addColumn<bool>("tower");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("tower seat") << u"TWR"_s << true << QStringList{u"KSAN"_s};
        QTest::newRow("ground seat") << u"GND"_s << false << QStringList{u"KSAN"_s};
        QTest::newRow("no seat") << QString() << false << QStringList{};
    }
    void requestAtTowerAndWithoutSeat()
    {
        QFETCH(QString, mine);
        QFETCH(bool, tower);
        QFETCH(QStringList, fields);
        SessionEnv env;
        auto session = env.makeSession();
        seat::take(*session, mine);
        // Without a seat the aircraft is given to TWR, so an empty "mine" shows that having an
        // owner is not enough; the owner must be the player's sector.
        session->setAircraft({plane(u"AAL1"_s, mine.isEmpty() ? u"TWR"_s : mine)});
        const QJsonObject body = reliefRequest(*session);
        // The six keys are present even without a seat, when some of their lists are empty.
        QCOMPARE(body.keys(), (QStringList{u"conflicts"_s, u"fields"_s, u"inbound"_s, u"labels"_s, u"mine"_s, u"tower"_s}));
        QCOMPARE(body.value(u"tower"_s).toBool(), tower);
        QCOMPARE(body.value(u"fields"_s).toArray(), QJsonArray::fromStringList(fields));
        QCOMPARE(body.value(u"mine"_s).toArray().size(), mine.isEmpty() ? 0 : 1);
    }

    // Nothing, or text that is no briefing, gives nothing; an answer for a caller that is gone
    // reaches no one.
    void answerWithoutBriefing()
    {
        SessionEnv env;
        auto session = env.makeSession();
        seat::take(*session, u"ME"_s);
        int answers = 0;
        // Starts out filled, so that finding it empty later proves the callback ran and delivered
        // nothing. It is refilled before the second request for the same reason.
        std::optional<ReliefData> got = ReliefData{};
        requestRelief(*session, this, [&](std::optional<ReliefData> d) {
            got = d;
            ++answers;
        });
        settle();
        QCOMPARE(answers, 1);
        QVERIFY(!got);

        env.core.answer(CoreCall::relief, uR"({"arriving":1})"_s);
        got = ReliefData{};
        requestRelief(*session, this, [&](std::optional<ReliefData> d) { got = d; });
        settle();
        QVERIFY(!got);

        env.core.answer(CoreCall::relief, kGood);
        // The caller is destroyed after the request but before settle() delivers the good answer,
        // so the count, set back to 0, must stay there.
        auto caller = std::make_unique<QObject>();
        answers = 0;
        requestRelief(*session, caller.get(), [&](std::optional<ReliefData>) { ++answers; });
        caller.reset();
        settle();
        QCOMPARE(answers, 0);
    }
};

// Nothing here needs a window, so the main function without a GUI is enough; it still provides the
// application object for the event loop.
QTEST_GUILESS_MAIN(TestReliefData)
#include "tst_reliefdata.moc"
